/*
 * Tests CatalogueCache: how it maps content kinds to storage keys, how it judges cached lists
 * fresh or stale from an hour stamp, how it encodes and decodes M3U text as a JSON string, how it
 * reads large entries from the box file, and how it clears cached and local data. Each test gets a
 * new TestRegistry with playlist box "1" open, so no stored state carries over between tests.
 * Several tests switch the storage between boxes "1" and "2" with initDataStroage, and
 * QCoro::waitFor runs each coroutine call to completion. Freshness is checked per call through
 * getSavedData, and once per load through beginLoad, whose result feeds savedData and savedEntry.
 */
#include "repositories/content/catalogue_cache.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "shared/net/http_client.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The stamp lives under this key in the playlist box (getStringData) and, when rewritten, is
// copied to the core box (getCoreData); the tests check the two places separately.
const QString stampKey = u"saved-content-update-date"_s;

// Builds the fixed "now" values the tests pass in, so freshness never depends on the real clock;
// the text must match "yyyy-MM-dd HH:mm" or the result is an invalid QDateTime.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm"_s);
}

} // namespace

class CatalogueCacheTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void freshness_data();
    void freshness();
    void failures_data();
    void failures();
    void freshnessDecidedOncePerLoad();
    void eachPlaylistAgesOnItsOwn();
    void m3uTextRoundTrip_data();
    void m3uTextRoundTrip();
    void decodeRejects_data();
    void decodeRejects();
    void largeEntryReadsOrFails_data();
    void largeEntryReadsOrFails();
    void reloadEmptiesEntries();
    void clearAllLocalData();
    void clearAllLocalDataGoesOnPastABoxItCannotOpen();

private:
    std::unique_ptr<TestRegistry> m_fixture;
    // Points into the box set owned by m_fixture, so it must not outlive the fixture.
    StorageRepository *m_storage{nullptr};
};

void CatalogueCacheTest::init()
{
    m_fixture = std::make_unique<TestRegistry>();
    m_storage = &m_fixture->openBoxes(u"1"_s);
}

void CatalogueCacheTest::cleanup()
{
    // Cleared before the fixture is reset so the pointer never dangles, even briefly.
    m_storage = nullptr;
    m_fixture.reset();
}

void CatalogueCacheTest::keys_data()
{
    // An empty expected key marks a kind with no cached list. The m3u kind maps to
    // "saved-m3u-data"; other tests read that same key with categories false.
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("categories");
    QTest::addColumn<QString>("key");
    QTest::addRow("movie categories") << int(ContentsType::movie) << true << "saved-movie-categories";
    QTest::addRow("movies") << int(ContentsType::movie) << false << "saved-movies";
    QTest::addRow("series categories") << int(ContentsType::series) << true << "saved-series-categories";
    QTest::addRow("series") << int(ContentsType::series) << false << "saved-series";
    QTest::addRow("channel categories") << int(ContentsType::channel) << true << "saved-channel-categories";
    QTest::addRow("channels") << int(ContentsType::channel) << false << "saved-channels";
    QTest::addRow("m3u") << int(ContentsType::m3u) << true << "saved-m3u-data";
    QTest::addRow("episod") << int(ContentsType::episod) << false << "";
    QTest::addRow("none") << int(ContentsType::none) << false << "";
    QTest::addRow("program") << int(ContentsType::program) << true << "";
}

void CatalogueCacheTest::keys()
{
    QFETCH(int, type);
    QFETCH(bool, categories);
    QFETCH(QString, key);
    QCOMPARE(CatalogueCache::savedDataKey(ContentsType(type), categories), key);
    const SavedData saved = CatalogueCache::getSavedData(*m_storage, ContentsType(type), categories);
    // Unsupported kinds report unsupported rather than failed or a download.
    QCOMPARE(saved.status, key.isEmpty() ? SavedData::Status::unsupported : SavedData::Status::ok);
    // An unsupported kind must not write the stamp either, in either box.
    if (key.isEmpty()) {
        // Nothing looked at, nothing stamped.
        QCOMPARE(m_storage->getCoreData(stampKey), QString());
        QCOMPARE(m_storage->getStringData(stampKey), QString());
    }
}

void CatalogueCacheTest::freshness_data()
{
    // The stamp keeps only the hour. A list stays fresh until "now" reaches the stamp hour plus
    // one day: for the stamp "2024-05-01 13" it is fresh at 2024-05-02 12:59 and stale at 13:00.
    // So a list written at 13:59 goes stale after 23 hours and 1 minute. A stale, missing or
    // unreadable stamp is replaced by the hour of "now". A "now" earlier than the stamp counts as
    // fresh and keeps the stamp.
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<QString>("stampAfter");

    QTest::addRow("no stamp") << "" << at("2024-05-01 13:59") << false << "2024-05-01 13";
    QTest::addRow("same hour") << "2024-05-01 13" << at("2024-05-01 13:59") << true << "2024-05-01 13";
    QTest::addRow("next day one hour before")
        << "2024-05-01 13" << at("2024-05-02 12:59") << true << "2024-05-01 13";
    QTest::addRow("written 13:59, stale at 13:00 next day")
        << "2024-05-01 13" << at("2024-05-02 13:00") << false << "2024-05-02 13";
    QTest::addRow("days old") << "2024-04-20 08" << at("2024-05-02 13:00") << false << "2024-05-02 13";
    QTest::addRow("clock set back") << "2024-05-01 13" << at("2024-04-01 09:00") << true << "2024-05-01 13";
    QTest::addRow("across midnight") << "2024-05-01 23" << at("2024-05-02 00:30") << true << "2024-05-01 23";
    // A stamp that does not read as a date is an old one, not a failure of every list.
    QTest::addRow("stamp not a date") << "yesterday" << at("2024-05-02 13:00") << false << "2024-05-02 13";
    // With a minute part the stamp fails to read in the hour format. It is stale although only 50
    // minutes have passed, and it is rewritten as "2024-05-01 14".
    QTest::addRow("stamp with minutes")
        << "2024-05-01 13:10" << at("2024-05-01 14:00") << false << "2024-05-01 14";
}

void CatalogueCacheTest::freshness()
{
    QFETCH(QString, stamp);
    QFETCH(QDateTime, now);
    QFETCH(bool, fresh);
    QFETCH(QString, stampAfter);

    // The playlist box holds the stamp of its own lists; the core box gets a copy of new ones.
    m_storage->saveStringData(stampKey, stamp);
    // A one-item cached list, so a fresh result must return exactly one entry.
    m_storage->saveStringData(u"saved-movies"_s, uR"([{"stream_id": 1}])"_s);
    const SavedData saved = CatalogueCache::getSavedData(*m_storage, ContentsType::movie, false, now);
    QCOMPARE(saved.status, SavedData::Status::ok);
    QCOMPARE(saved.key, u"saved-movies"_s);
    // A stale stamp drops the cached list even though it parses, so the caller downloads.
    QCOMPARE(saved.list.size(), fresh ? 1 : 0);
    QCOMPARE(saved.needsDownload(), !fresh);
    QCOMPARE(m_storage->getStringData(stampKey), stampAfter);
    // The core box receives the stamp only when it is rewritten; a fresh read leaves it untouched.
    QCOMPARE(m_storage->getCoreData(stampKey), fresh ? QString() : stampAfter);
}

void CatalogueCacheTest::failures_data()
{
    // Each row holds text that fails a different decode step. The stamp is fresh at 14:00 the same
    // day, so the cached text is actually parsed rather than skipped as stale.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("cached");
    QTest::addRow("cached text not json") << int(ContentsType::channel) << "2024-05-01 13"
                                          << "[{\"a\":";
    QTest::addRow("cached json not an array") << int(ContentsType::series) << "2024-05-01 13"
                                              << "{\"a\": 1}";
    QTest::addRow("m3u not a json string") << int(ContentsType::m3u) << "2024-05-01 13"
                                           << "#EXTM3U";
}

void CatalogueCacheTest::failures()
{
    QFETCH(int, type);
    QFETCH(QString, stamp);
    QFETCH(QString, cached);
    const QString key = CatalogueCache::savedDataKey(ContentsType(type), false);
    m_storage->saveStringData(stampKey, stamp);
    m_storage->saveStringData(key, cached);
    const SavedData saved =
        CatalogueCache::getSavedData(*m_storage, ContentsType(type), false, at("2024-05-01 14:00"));
    // A decode failure keeps the key but hands on neither a list nor text.
    QCOMPARE(saved.status, SavedData::Status::failed);
    QCOMPARE(saved.key, key);
    QVERIFY(saved.list.isEmpty());
    QVERIFY(saved.text.isEmpty());
}

// A load decides once: an old stamp makes every list of the load a download, not only the
// first one looked up.
void CatalogueCacheTest::freshnessDecidedOncePerLoad()
{
    // The stamp is two days older than "now", so this load must be stale.
    m_storage->saveStringData(stampKey, u"2024-05-01 10"_s);
    m_storage->saveStringData(u"saved-movie-categories"_s, u"[{\"category_id\": \"1\"}]"_s);
    m_storage->saveStringData(u"saved-series-categories"_s, u"[{\"category_id\": \"2\"}]"_s);
    const QDateTime now = at("2024-05-03 09:15");

    const CatalogueLoad stale = CatalogueCache::beginLoad(*m_storage, now);
    QVERIFY(!stale.fresh);
    // beginLoad rewrites the stamp at once, to the hour of "now", in both boxes.
    QCOMPARE(m_storage->getStringData(stampKey), u"2024-05-03 09"_s);
    QCOMPARE(m_storage->getCoreData(stampKey), u"2024-05-03 09"_s);
    // Movie and series categories are cached but still download, because the stale decision covers
    // the whole load.
    for (ContentsType type : {ContentsType::movie, ContentsType::series, ContentsType::channel})
        QVERIFY(CatalogueCache::savedData(stale, type, true).needsDownload());

    // The next load finds the new stamp and uses what is cached; an empty entry is a download.
    const CatalogueLoad fresh = CatalogueCache::beginLoad(*m_storage, now);
    QVERIFY(fresh.fresh);
    const SavedData series = CatalogueCache::savedData(fresh, ContentsType::series, true);
    QVERIFY(!series.needsDownload());
    QCOMPARE(series.list.size(), 1);
    // Channel categories were never saved, so an empty entry still downloads on a fresh load.
    QVERIFY(CatalogueCache::savedData(fresh, ContentsType::channel, true).needsDownload());

    // Raw text only, for callers with their own JSON reader.
    const SavedData raw = CatalogueCache::savedData(fresh, ContentsType::series, true, false);
    QVERIFY(raw.list.isEmpty());
    QVERIFY(raw.text.isEmpty());
    QCOMPARE(raw.raw, QByteArray("[{\"category_id\": \"2\"}]"));
}

// Loading one playlist does not make another playlist's old lists fresh.
void CatalogueCacheTest::eachPlaylistAgesOnItsOwn()
{
    const QDateTime now = at("2024-05-03 09:15");
    // Box "2" gets an old stamp and a cached movie list.
    QCoro::waitFor(m_storage->initDataStroage(u"2"_s));
    m_storage->saveStringData(stampKey, u"2024-04-20 08"_s);
    m_storage->saveStringData(u"saved-movies"_s, u"[{\"stream_id\": 7}]"_s);

    QCoro::waitFor(m_storage->initDataStroage(u"1"_s));
    // Box "1" has no stamp of its own, so its first load is stale and stamps it; the second is
    // fresh.
    QVERIFY(!CatalogueCache::beginLoad(*m_storage, now).fresh);
    QVERIFY(CatalogueCache::beginLoad(*m_storage, now).fresh);

    // Box "2" still reads its own old stamp, not the one box "1" just wrote to the core box. It
    // stays stale and gets its own new stamp.
    QCoro::waitFor(m_storage->initDataStroage(u"2"_s));
    const CatalogueLoad load = CatalogueCache::beginLoad(*m_storage, now);
    QVERIFY(!load.fresh);
    QVERIFY(CatalogueCache::savedData(load, ContentsType::movie, false).needsDownload());
    QCOMPARE(m_storage->getStringData(stampKey), u"2024-05-03 09"_s);
}

void CatalogueCacheTest::m3uTextRoundTrip_data()
{
    // The rows cover characters a JSON string must escape (quotes, backslashes, control
    // characters), multi-byte UTF-8 and empty text.
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("lines") << QByteArray("#EXTM3U\n#EXTINF:-1 tvg-name=\"A\",A\nhttp://h/1\n");
    QTest::addRow("crlf and tab") << QByteArray("#EXTM3U\r\n\tx\r\n");
    QTest::addRow("quotes and backslashes") << QByteArray("a \"b\" \\c\\\\ /d");
    QTest::addRow("control characters") << QByteArray("a\x01\x02\x1f\b\fz", 8);
    QTest::addRow("non-ascii") << QByteArray("Télé — ☂ 𝄞");
    QTest::addRow("empty") << QByteArray();
}

void CatalogueCacheTest::m3uTextRoundTrip()
{
    QFETCH(QByteArray, text);
    const QByteArray encoded = CatalogueCache::encodeJsonString(text);
    // Any JSON reader gives the text back.
    const QJsonDocument document = QJsonDocument::fromJson("[" + encoded + "]");
    QCOMPARE(document.array().at(0).toString(), QString::fromUtf8(text));
    QCOMPARE(CatalogueCache::decodeJsonString(encoded).value(), text);

    // Stamped with the current hour, so the call below, which passes no time, reads the entry
    // instead of treating it as stale.
    m_storage->saveStringData(stampKey, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH"_s));
    m_storage->saveStringData(u"saved-m3u-data"_s, QString::fromUtf8(encoded));
    const SavedData saved = CatalogueCache::getSavedData(*m_storage, ContentsType::m3u, false);
    QCOMPARE(saved.status, SavedData::Status::ok);
    QCOMPARE(saved.text, text);
}

// Large entries are read from the box file: whole ones read back through every path, one changed
// on disk since it was stored fails its load, like an entry that does not decode, and is never
// handed on as a list.
void CatalogueCacheTest::largeEntryReadsOrFails_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("changed");
    QTest::addRow("movies") << int(ContentsType::movie) << false;
    QTest::addRow("movies changed on disk") << int(ContentsType::movie) << true;
    QTest::addRow("m3u") << int(ContentsType::m3u) << false;
    QTest::addRow("m3u changed on disk") << int(ContentsType::m3u) << true;
}

void CatalogueCacheTest::largeEntryReadsOrFails()
{
    QFETCH(int, type);
    QFETCH(bool, changed);
    const bool m3u = ContentsType(type) == ContentsType::m3u;
    QByteArray text = m3u ? QByteArray("#EXTM3U\n") : QByteArray("[");
    int items = 0;
    // Grows the text past 300 KiB and counts the items, so the list size can be compared after
    // parsing. M3U text is a run of entry lines; the movie text is a JSON array of objects.
    for (; text.size() < 300 * 1024; ++items)
        text += m3u ? "#EXTINF:-1,Channel " + QByteArray::number(items) + "\nhttp://h/" +
                          QByteArray::number(items) + "\n"
                    : (items ? "," : "") + QByteArray("{\"stream_id\":") + QByteArray::number(items) + "}";
    if (!m3u)
        text += "]";
    // M3U text is stored as a JSON string, in the same form the round-trip test uses; the movie
    // array is stored as it is.
    const QByteArray stored = m3u ? CatalogueCache::encodeJsonString(text) : text;
    const QString key = CatalogueCache::savedDataKey(ContentsType(type), false);
    const QDateTime now = QDateTime::currentDateTime();
    m_storage->saveStringData(stampKey, now.toString(u"yyyy-MM-dd HH"_s));
    // Written straight into the playlist box and flushed, so the value is on disk in the box file
    // before it is changed there.
    QVERIFY(m_storage->playlistBox()->putUtf8(key, stored));
    m_storage->flush();
    if (changed) {
        // One byte in the middle of the value, behind the box's back.
        QFile file(QDir(m_fixture->dataDirectory()).filePath(u"qev-1.hive"_s));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        // Finds 64 bytes from 150 KiB into the stored value inside the file; a position above zero
        // shows the run is there.
        const qsizetype at = bytes.indexOf(stored.mid(150 * 1024, 64));
        QVERIFY(at > 0);
        QVERIFY(file.seek(at));
        // Writes "8" over a '7' and "7" over anything else, so the byte always changes while the
        // file length stays the same.
        QCOMPARE(file.write(bytes.at(at) == '7' ? "8" : "7"), 1);
        file.close();
    }

    const SavedData saved = CatalogueCache::getSavedData(*m_storage, ContentsType(type), false, now);
    QCOMPARE(saved.status, changed ? SavedData::Status::failed : SavedData::Status::ok);
    QCOMPARE(saved.text, changed ? QByteArray() : text);
    // The M3U kind returns text and never a list, so its list size is zero even when the entry
    // reads.
    QCOMPARE(saved.list.size(), changed || m3u ? 0 : items);

    // The worker's path: the entry is taken without reading it, and read later.
    const CatalogueLoad load = CatalogueCache::beginLoad(*m_storage, now);
    const SavedData entry = CatalogueCache::savedEntry(load, ContentsType(type), false);
    QCOMPARE(entry.status, SavedData::Status::ok);
    QVERIFY(!entry.needsDownload());
    QCOMPARE(entry.entry.read().has_value(), !changed);
    if (m3u) {
        // Read and decoded on a worker; a changed entry gives no text and no download either.
        HttpClient http;
        // The URL is not expected to serve anything, so an unchanged entry's text must come from
        // the cache, and a changed entry yields empty text.
        const QByteArray fetched = QCoro::waitFor(fetchM3uText(load, http, u"http://127.0.0.1:9/none.m3u"_s));
        QCOMPARE(fetched, changed ? QByteArray() : text);
    }
}

void CatalogueCacheTest::decodeRejects_data()
{
    // Valid rows show that escapes other writers produce are accepted, including an escaped slash
    // and a surrogate pair, and that a lone surrogate is replaced rather than rejected. Invalid
    // rows give no value at all.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<bool>("valid");
    QTest::addRow("escapes written by others")
        << QByteArray(R"("\u00e9\/\ud834\udd1e")") << QByteArray("é/𝄞") << true;
    QTest::addRow("lone surrogate") << QByteArray(R"("a\ud834b")")
                                    << QByteArray("a\xEF\xBF\xBD"
                                                  "b")
                                    << true;
    QTest::addRow("unquoted") << QByteArray("abc") << QByteArray() << false;
    QTest::addRow("bare quote inside") << QByteArray(R"("a"b")") << QByteArray() << false;
    QTest::addRow("raw line feed") << QByteArray("\"a\nb\"") << QByteArray() << false;
    QTest::addRow("bad escape") << QByteArray(R"("a\qb")") << QByteArray() << false;
    QTest::addRow("short unicode escape") << QByteArray(R"("\u12")") << QByteArray() << false;
    // The backslash escapes the final quote, so the string never closes.
    QTest::addRow("trailing backslash") << QByteArray("\"a\\\"") << QByteArray() << false;
}

void CatalogueCacheTest::decodeRejects()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, decoded);
    QFETCH(bool, valid);
    const std::optional<QByteArray> result = CatalogueCache::decodeJsonString(json);
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, decoded);
}

void CatalogueCacheTest::reloadEmptiesEntries()
{
    const QStringList keys = CatalogueCache::savedDataKeys();
    // Seven keys, one for each row of keys_data with a non-empty key.
    QCOMPARE(keys.size(), 7);
    for (const QString &key : keys)
        m_storage->saveStringData(key, u"[1]"_s);
    m_storage->saveStringData(u"favorite-movies"_s, u"3"_s);
    m_storage->saveStringData(stampKey, u"2024-05-01 13"_s);

    // Only the cached lists are emptied; favorites and the stamp are kept.
    CatalogueCache::clearLocalContentsData(*m_storage);
    for (const QString &key : keys)
        QCOMPARE(m_storage->getStringData(key), QString());
    QCOMPARE(m_storage->getStringData(u"favorite-movies"_s), u"3"_s);
    QCOMPARE(m_storage->getStringData(stampKey), u"2024-05-01 13"_s);

    // Every kind downloads again although the stamp is fresh.
    const SavedData saved =
        CatalogueCache::getSavedData(*m_storage, ContentsType::movie, false, at("2024-05-01 14:00"));
    QVERIFY(saved.needsDownload());
}

void CatalogueCacheTest::clearAllLocalData()
{
    // Another playlist's box, not the current one, is emptied as well.
    QCoro::waitFor(m_storage->initDataStroage(u"2"_s));
    m_storage->saveStringData(u"favorite-movies"_s, u"8"_s);
    QCoro::waitFor(m_storage->initDataStroage(u"1"_s));
    m_storage->saveCoreData(stampKey, u"2024-05-01 13"_s);
    m_storage->saveCoreData(u"recent-playlist-id"_s, u"1"_s);
    m_storage->saveStringData(u"saved-movies"_s, u"[1]"_s);
    m_storage->saveStringData(u"favorite-channels"_s, u"5,9"_s);

    // Clears every box in the list along with the core stamp and the recent playlist id.
    QCoro::waitFor(CatalogueCache::clearAllLocalData(*m_storage, {u"1"_s, u"2"_s}));
    QCOMPARE(m_storage->getCoreData(stampKey), QString());
    QCOMPARE(m_storage->getCoreData(u"recent-playlist-id"_s), QString());
    QCOMPARE(m_storage->getStringData(u"saved-movies"_s), QString());
    QCOMPARE(m_storage->getStringData(u"favorite-channels"_s), QString());
    // Box "2" is reopened to check that its favorite is gone too.
    QCoro::waitFor(m_storage->initDataStroage(u"2"_s));
    QCOMPARE(m_storage->getStringData(u"favorite-movies"_s), QString());
}

void CatalogueCacheTest::clearAllLocalDataGoesOnPastABoxItCannotOpen()
{
    QCoro::waitFor(m_storage->initDataStroage(u"2"_s));
    m_storage->saveStringData(u"favorite-movies"_s, u"8"_s);
    QCoro::waitFor(m_storage->initDataStroage(u"1"_s));
    m_storage->saveStringData(u"favorite-channels"_s, u"5,9"_s);
    m_storage->saveCoreData(u"lock-code"_s, u"2468"_s);
    m_storage->saveCoreData(u"device-key"_s, u"K"_s);

    // "a/b" names no box that can be opened; the boxes after it are cleared all the same.
    const QStringList failures =
        QCoro::waitFor(CatalogueCache::clearAllLocalData(*m_storage, {u"1"_s, u"a/b"_s, u"2"_s}));
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(u"a/b"_s), qPrintable(failures.first()));
    QCOMPARE(m_storage->getStringData(u"favorite-channels"_s), QString());
    QCOMPARE(m_storage->getCoreData(u"device-key"_s), QString());
    // The parental PIN is a setting, not cached data.
    QCOMPARE(m_storage->getCoreData(u"lock-code"_s), u"2468"_s);
    QCoro::waitFor(m_storage->initDataStroage(u"2"_s));
    QCOMPARE(m_storage->getStringData(u"favorite-movies"_s), QString());

    // Everything cleared: no failure.
    QVERIFY(QCoro::waitFor(CatalogueCache::clearAllLocalData(*m_storage, {u"1"_s, u"2"_s})).isEmpty());
    QCOMPARE(m_storage->getCoreData(u"lock-code"_s), u"2468"_s);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(CatalogueCacheTest)
#include "tst_cache.moc"
