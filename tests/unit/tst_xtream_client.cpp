/*
 * Tests the Xtream Codes client in two layers: XtreamClient's static URL builders and readers, fed
 * literal bodies, and ContentRepository end to end against a fake server, with storage caching,
 * history marks and worker threads. describe flattens what a set of list readers produces, so two
 * reader sets can be compared line by line. CatalogueLines records the "qev.catalogue" log lines
 * together with the thread that wrote each one. longSeries and longList build large bodies.
 * XtreamFixture logs a registry into the fake server. A test first builds the fixture, then sets
 * the server's replies, then creates CatalogueLines just before the call whose log lines it
 * checks.
 */
#include "repositories/content/content_repository.h"
#include "repositories/content/xtream_client.h"
#include "repositories/content/xtream_lists.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "support/fake_xtream_server.h"
#include "support/local_zone.h"
#include "support/loopback_server.h"
#include "support/reply_gate.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTest>
#include <QThread>

#include <array>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Every field the readers fill, one line per record, for comparing two reader sets.
QStringList describe(const XtreamClient::ListReaders &readers, const QByteArray &body)
{
    // Marks that touch ids present in the records body: "-7" matches its series_id, "1" and "2"
    // its stream ids. This makes the liked, watched and progress fields differ between records, so
    // a reader that ignores the marks shows up.
    XtreamClient::HistoryMarks marks;
    marks.liked = {u"1"_s, u"-7"_s};
    marks.watched = {u"2"_s};
    marks.progress = {{u"1"_s, 0.25}};
    QStringList out;
    // The ok flag and skipped count go out before the items, so a difference in refusal or in
    // skipping shows even when both reader sets keep the same records.
    const auto categories = readers.categories(body);
    out << u"categories %1 %2"_s.arg(categories.ok).arg(categories.skipped);
    for (const CategoryModel &category : categories.items)
        out << category.id + u'|' + category.title;
    // The same body is read once as movies and once as series, because the two types take their
    // id, icon and trailer from different keys.
    for (const ContentsType type : {ContentsType::movie, ContentsType::series}) {
        const auto contents = readers.contents(body, type, marks);
        out << u"contents %1 %2"_s.arg(contents.ok).arg(contents.skipped);
        for (const ContentPtr &item : contents.items)
            out << QStringList{item->id(),
                               item->categoryId(),
                               item->title(),
                               item->icon(),
                               item->rating(),
                               item->extension(),
                               item->trailer(),
                               item->added(),
                               QString::number(item->liked),
                               QString::number(item->watched),
                               QString::number(item->progress)}
                       .join(u'|');
    }
    // Channels read the body a third time with the same marks; their lines add the number, stream
    // link, guide id and archive flag.
    const auto channels = readers.channels(body, marks);
    out << u"channels %1 %2"_s.arg(channels.ok).arg(channels.skipped);
    for (const ChannelPtr &item : channels.items)
        out << QStringList{item->id(),
                           item->title(),
                           item->icon(),
                           item->number(),
                           item->extension(),
                           item->categoryId(),
                           item->m3uUrl(),
                           item->epgChannelId(),
                           QString::number(item->tvArchived),
                           QString::number(item->liked),
                           QString::number(item->watched)}
                   .join(u'|');
    // QCOMPARE on two of these lists reports the first line that differs, which names the record
    // and field at issue.
    return out;
}

// The catalogue's diagnostic lines while it lives, each with the thread that wrote it.
class CatalogueLines
{
public:
    // One captured message: its text and the thread that was current when the handler ran.
    struct Line
    {
        QString text;
        // Only compared against QThread::currentThread() and never dereferenced, so it stays valid
        // to read after the worker has gone.
        QThread *thread{nullptr};
    };

    // current() is set before the handler is installed, so the first message already finds this
    // object. The filter rule turns on info level for the category that record() keeps.
    CatalogueLines()
    {
        current() = this;
        QLoggingCategory::setFilterRules(u"qev.catalogue.info=true"_s);
        m_previous = qInstallMessageHandler(&CatalogueLines::record);
    }
    // Undoes the constructor: the earlier handler comes back, the filter rules are reset with an
    // empty string, and the static slot is cleared so later messages are dropped.
    ~CatalogueLines()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    // Copying is barred because the static slot holds this object's own address.
    CatalogueLines(const CatalogueLines &) = delete;
    CatalogueLines &operator=(const CatalogueLines &) = delete;

    // The lines that hold `part`.
    QList<Line> containing(const QString &part) const
    {
        // record() can run on worker threads while a test reads, so both sides take the same
        // mutex.
        std::lock_guard lock(m_mutex);
        QList<Line> found;
        for (const Line &line : m_lines)
            if (line.text.contains(part))
                found << line;
        return found;
    }

private:
    // A single function-local slot: a second live CatalogueLines would take it over from the
    // first.
    static CatalogueLines *&current()
    {
        static CatalogueLines *lines = nullptr;
        return lines;
    }
    static void record(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        CatalogueLines *lines = current();
        // Messages are kept only while a recorder is live and only when their category is exactly
        // "qev.catalogue". Every other category is dropped here.
        if (!lines || qstrcmp(context.category, "qev.catalogue") != 0)
            return;
        std::lock_guard lock(lines->m_mutex);
        // The thread is taken at logging time; the tests compare it with the test's own thread to
        // show that reading ran elsewhere.
        lines->m_lines << Line{text, QThread::currentThread()};
    }

    // The handler that was installed before this one, put back by the destructor.
    QtMessageHandler m_previous{nullptr};
    mutable std::mutex m_mutex;
    QList<Line> m_lines;
};

// A series reply with `seasons` seasons listed in "episodes" from the last to the first, two
// episodes each, every other season also in "seasons".
QByteArray longSeries(int seasons)
{
    // listed collects the "seasons" array and takes only even season numbers. groups collects the
    // "episodes" object and takes every season.
    QByteArray listed;
    QByteArray groups;
    // Counts down, so the "episodes" keys appear in descending order. For seasons = 3 that is "3",
    // "2", "1", and listed holds only S2.
    for (int n = seasons; n >= 1; --n) {
        const QByteArray number = QByteArray::number(n);
        if (n % 2 == 0) {
            if (!listed.isEmpty())
                listed += ',';
            listed += "{\"season_number\":\"" + number + "\",\"name\":\"S" + number + "\",\"cover\":\"c" +
                      number + "\"}";
        }
        if (!groups.isEmpty())
            groups += ',';
        groups += "\"" + number + "\":[";
        for (int e = 1; e <= 2; ++e) {
            if (e > 1)
                groups += ',';
            // Episode ids are "<season>-<episode>", e.g. "3-1" and "3-2" for season 3.
            groups += "{\"id\":\"" + number + '-' + QByteArray::number(e) +
                      "\",\"episode_num\":" + QByteArray::number(e) + ",\"title\":\"\",\"season\":\"" +
                      number +
                      "\",\"info\":{\"duration_secs\":1.5e3,\"rating\":null,\"big\":9007199254740993}}";
        }
        groups += ']';
    }
    // The tmdb value exceeds the largest 64-bit integer, so a JSON reader can keep it only as a
    // double.
    return "{\"seasons\":[" + listed +
           "],\"info\":{\"name\":\"Long\",\"tmdb\":12345678901234567890},\"episodes\":{" + groups + "}}";
}

// Formats in the device's local zone, without a zone suffix, in the form the guide's "start" and
// "end" texts use.
QString localText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// A registry whose selected playlist is an Xtream Codes account on the fake server.
struct XtreamFixture
{
    // The fake Xtream server; it must be started before its base URL is handed to the registry.
    FakeXtreamServer server;
    std::unique_ptr<TestRegistry> registry;

    // clockOffset moves the server time in the login reply away from the device clock. For
    // example, 3600 makes the server an hour ahead, and PlaylistRepository reports that as
    // serverTimeOffset().
    explicit XtreamFixture(qint64 clockOffset = 0)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The reply for the action with an empty name, which is the one the login check below
        // receives.
        server.setAction(QString(), FakeXtreamServer::loginReply("null", now + clockOffset, localText(now)));
        server.start();
        registry = std::make_unique<TestRegistry>(server.serviceBaseUrl());
        // Opens the storage box of playlist "p1"; its file is later opened as "qev-p1.hive".
        registry->openBoxes(u"p1"_s);
        // waitFor runs an event loop until the coroutine ends, so the login is complete when the
        // constructor returns.
        const bool xtream = QCoro::waitFor(registry->get<PlaylistRepository>().checkIsXtreme(
            server.baseUrl() + u"/get.php?username=u&password=p&type=m3u_plus&output=ts"_s));
        // Aborting here ends the run at once, instead of letting every later check fail with no
        // account selected.
        if (!xtream)
            qFatal("fixture login failed");
    }

    // Both accessors look the repository up in the registry at each call.
    ContentRepository &contents() { return registry->get<ContentRepository>(); }
    StorageRepository &storage() { return registry->get<StorageRepository>(); }
};

} // namespace

// Each private slot is one test; those with a _data partner run once per row that partner adds.
class XtreamClientTest : public QObject
{
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void contentElements_data();
    void contentElements();
    void malformedElementIsSkipped();
    void notAnArray_data();
    void notAnArray();
    void longListIsReadWhole();
    void longListBrokenLate_data();
    void longListBrokenLate();
    void channelElements();
    void categoryElements();
    void continuePositions();
    void instructionSetsReadAlike_data();
    void instructionSetsReadAlike();
    void currentProgrammeStartsAtItsStart();
    void guideWithoutListings();
    void guideWallClockTimes_data();
    void guideWallClockTimes();

    void categoriesWithPseudoCategories_data();
    void categoriesWithPseudoCategories();
    void listsAreCachedAndMarked();
    void listWithOneBadElementIsCachedAndKept();
    void largeCachedListIsReadFromTheBoxFile();
    void failedRequestGivesEmptyList();
    void marksReadAfterTheDownload_data();
    void marksReadAfterTheDownload();
    void programsUseTheServerClock();
    void programsAreReadOnAWorker();
    void details();
    void longSeriesIsReadOnAWorker();
    void malformedDetails_data();
    void malformedDetails();
};

void XtreamClientTest::addresses_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");
    // The account part of the API address. The builders append the action and ids after its query,
    // as the expected texts show.
    const QString p = u"http://h:8080/player_api.php?username=u&password=p"_s;
    QTest::addRow("vod categories") << XtreamClient::actionUrl(
                                           p, XtreamClient::categoriesAction(ContentsType::movie))
                                    << p + "&action=get_vod_categories";
    QTest::addRow("series categories")
        << XtreamClient::actionUrl(p, XtreamClient::categoriesAction(ContentsType::series))
        << p + "&action=get_series_categories";
    QTest::addRow("live categories") << XtreamClient::actionUrl(
                                            p, XtreamClient::categoriesAction(ContentsType::channel))
                                     << p + "&action=get_live_categories";
    QTest::addRow("movies") << XtreamClient::actionUrl(p, XtreamClient::itemsAction(ContentsType::movie))
                            << p + "&action=get_vod_streams";
    QTest::addRow("series") << XtreamClient::actionUrl(p, XtreamClient::itemsAction(ContentsType::series))
                            << p + "&action=get_series";
    QTest::addRow("live") << XtreamClient::actionUrl(p, XtreamClient::itemsAction(ContentsType::channel))
                          << p + "&action=get_live_streams";
    QTest::addRow("guide") << XtreamClient::programsUrl(p, u"42"_s)
                           << p + "&action=get_simple_data_table&stream_id=42";
    QTest::addRow("movie details") << XtreamClient::detailsUrl(p, ContentsType::movie, u"7"_s)
                                   << p + "&action=get_vod_info&vod_id=7";
    QTest::addRow("series details") << XtreamClient::detailsUrl(p, ContentsType::series, u"9"_s)
                                    << p + "&action=get_series_info&series_id=9";
    // Any type other than movie asks for series details, so a channel id gets get_series_info.
    QTest::addRow("other type asks for series") << XtreamClient::detailsUrl(p, ContentsType::channel, u"9"_s)
                                                << p + "&action=get_series_info&series_id=9";
}

void XtreamClientTest::addresses()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    // Compared as text, so the parameter order and encoding have to match exactly.
    QCOMPARE(url.toString(), expected);
}

void XtreamClientTest::contentElements_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<bool>("series");
    // In the "series keys" row the expected list has "mp4" for the extension, although no such key
    // is present.
    QTest::addColumn<QStringList>("fields"); // id, category, title, icon, rating, extension, trailer, added

    QTest::addRow("full movie")
        << QByteArray(
               R"({"num":1,"stream_id":12,"category_id":"5","name":"Heat","stream_icon":"http://i/1.jpg",
                          "rating":"7.5","rating_5based":3.75,"container_extension":"mkv","trailer":"abc",
                          "added":"1600000000","is_adult":"0"})")
        << false << QStringList{"12", "5", "Heat", "http://i/1.jpg", "7.5", "mkv", "abc", "1600000000"};
    // Each fallback in turn: a numeric category 3 becomes "3", an empty name "Unknown", a null
    // rating "0", a missing extension "mp4", an empty added "0".
    QTest::addRow("movie defaults")
        << QByteArray(R"({"stream_id":"7","category_id":3,"name":"","rating":null,"added":""})") << false
        << QStringList{"7", "3", "Unknown", "", "0", "mp4", "", "0"};
    // With no stream_id at all the id reads "null", not an empty text.
    QTest::addRow("movie without keys")
        << QByteArray(R"({})") << false << QStringList{"null", "", "Unknown", "", "0", "mp4", "", "0"};
    // Numbers in any text field come out as their decimal form; 7.25 keeps its fraction.
    QTest::addRow("numbers in text form")
        << QByteArray(R"({"stream_id":5,"category_id":"1","name":2001,"rating":7.25,"added":1600000000})")
        << false << QStringList{"5", "1", "2001", "", "7.25", "mp4", "", "1600000000"};
    QTest::addRow("texts beyond ASCII")
        << QByteArray(R"({"stream_id":"\u00e9t\u00e9","category_id":"1","name":"Caf\u00e9 \ud83c\udfac",
                          "stream_icon":"http://i/\u6771\u4eac.jpg","trailer":"\u00df","added":"\u0031"})")
        << false << QStringList{u"été"_s, "1", u"Café 🎬"_s, u"http://i/東京.jpg"_s, "0", "mp4", u"ß"_s, "1"};
    // Series take series_id, cover and youtube_trailer, and ignore stream_icon and trailer even
    // when present.
    QTest::addRow("series keys")
        << QByteArray(R"({"series_id":44,"category_id":"9","name":"Show","cover":"http://c","rating":8,
                          "youtube_trailer":"yt","trailer":"not this","stream_icon":"nor this"})")
        << true << QStringList{"44", "9", "Show", "http://c", "8", "mp4", "yt", "0"};
}

void XtreamClientTest::contentElements()
{
    QFETCH(QByteArray, element);
    QFETCH(bool, series);
    QFETCH(QStringList, fields);
    // The element is wrapped as a list of one; empty marks leave liked, watched and progress at
    // their defaults.
    auto parsed = XtreamClient::parseContents("[" + element + "]",
                                              series ? ContentsType::series : ContentsType::movie, {});
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.items.size(), 1);
    const ContentModel &model = *parsed.items.first();
    QCOMPARE((QStringList{model.id(), model.categoryId(), model.title(), model.icon(), model.rating(),
                          model.extension(), model.trailer(), model.added()}),
             fields);
    // None of these elements carries an m3u_url, so the link stays empty.
    QCOMPARE(model.m3uUrl(), QString());
    // A copy owns its texts and outlives the list's record.
    std::optional<ContentModel> copy = model;
    // Clearing parsed frees the list and its records; the copy must still give every field.
    parsed = {};
    QCOMPARE((QStringList{copy->id(), copy->categoryId(), copy->title(), copy->icon(), copy->rating(),
                          copy->extension(), copy->trailer(), copy->added()}),
             fields);
}

void XtreamClientTest::malformedElementIsSkipped()
{
    // The icon of the second movie is a number and the fourth element is no object: both are
    // left out, the others stay.
    const QByteArray body = R"([{"stream_id":1,"category_id":"1","name":"A"},
                                {"stream_id":2,"category_id":"1","name":"B","stream_icon":5},
                                {"stream_id":3,"category_id":"1","name":"C"},
                                42])";
    // skipped counts both the element with a bad field type and the bare number.
    const auto parsed = XtreamClient::parseContents(body, ContentsType::movie, {});
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.skipped, 2);
    QCOMPARE(parsed.items.size(), 2);
    QCOMPARE(parsed.items.at(0)->id(), u"1"_s);
    QCOMPARE(parsed.items.at(1)->id(), u"3"_s);
}

void XtreamClientTest::notAnArray_data()
{
    QTest::addColumn<QByteArray>("body");
    // Each row must be refused by all three readers: an object, plain text, a list cut inside an
    // element, and no bytes.
    QTest::addRow("object") << QByteArray(R"({"user_info":{}})");
    QTest::addRow("text") << QByteArray("Access denied");
    QTest::addRow("truncated") << QByteArray(R"([{"stream_id":1},{"stream_id":)");
    QTest::addRow("empty") << QByteArray();
}

void XtreamClientTest::notAnArray()
{
    QFETCH(QByteArray, body);
    // ok is false even for the truncated row, whose first element is complete; no partial list is
    // offered.
    QVERIFY(!XtreamClient::parseContents(body, ContentsType::movie, {}).ok);
    QVERIFY(!XtreamClient::parseChannels(body, {}).ok);
    QVERIFY(!XtreamClient::parseCategories(body).ok);
}

namespace {

// A list of several megabytes, so that it is read in several stretches: titles with brackets,
// braces, commas and escaped quotes and backslashes (which must not cut it), elements that are
// no objects, and one element larger than a stretch.
QByteArray longList(QStringList *titles, int *skipped)
{
    // Each pair holds the raw JSON bytes of a name and the title expected after decoding. Element
    // i uses pair i % 6.
    const std::array<std::pair<QByteArray, QString>, 6> names{{
        {"plain", u"plain"_s},
        {"a,b],[{c", u"a,b],[{c"_s},
        {R"(x\"],{\"y)", uR"(x"],{"y)"_s},
        {R"(ends in a backslash \\)", uR"(ends in a backslash \)"_s},
        {R"(\\\"},)", uR"(\"},)"_s},
        {"caf\u00e9 ]}", u"café ]}"_s},
    }};
    QByteArray body = "[\n";
    *skipped = 0;
    // 60000 elements are written.
    for (int i = 0; i < 60000; ++i) {
        if (i > 0)
            body += ",\n";
        // Indexes 5, 10004, 20003, 30002, 40001, 50000 and 59999 (i % 9999 == 5) become lists
        // holding a "]," text, so 7 elements are skipped.
        if (i % 9999 == 5) {
            body += R"(["no", "object", {"name": "],"}])";
            ++*skipped;
            continue;
        }
        QByteArray name = names.at(i % names.size()).first;
        QString title = names.at(i % names.size()).second;
        // Index 30000 is not a skipped one (30000 % 9999 is 3); its 3 MiB name is the element
        // larger than a stretch.
        if (i == 30000) {
            name = QByteArray(3 << 20, 'z');
            title = QString(3 << 20, u'z');
        }
        // The nested "info" object holds "]" inside a string and lists within lists, so closing
        // brackets have to be matched, not just found.
        body += R"({"stream_id":)" + QByteArray::number(i) + R"(,"name":")" + name +
                R"(","category_id":"1","info":{"list":[1,[2,{"a":"]"}]]}})";
        titles->append(title);
    }
    body += "\n]\n";
    return body;
}

} // namespace

void XtreamClientTest::longListIsReadWhole()
{
    QStringList titles;
    int skipped = 0;
    const QByteArray body = longList(&titles, &skipped);
    // Over 6 MiB, so the list spans several stretches.
    QVERIFY(body.size() > (6 << 20));
    const auto parsed = XtreamClient::parseContents(body, ContentsType::movie, {});
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.skipped, skipped);
    QCOMPARE(parsed.items.size(), titles.size());
    int id = 0;
    // id walks the stream ids while i walks the kept records. The skipped indexes are 9999 apart,
    // so a single step past each one keeps the two in line.
    for (qsizetype i = 0; i < parsed.items.size(); ++i, ++id) {
        if (id % 9999 == 5)
            ++id;
        QCOMPARE(parsed.items.at(i)->id(), QString::number(id));
        QCOMPARE(parsed.items.at(i)->title(), titles.at(i));
    }
}

void XtreamClientTest::longListBrokenLate_data()
{
    QStringList titles;
    int skipped = 0;
    const QByteArray body = longList(&titles, &skipped);
    // The start of an element near the end.
    const qsizetype late = body.indexOf(",\n{", body.size() - 1000) + 2;
    QTest::addColumn<QByteArray>("body");
    // Ends just before a complete element; the list is never closed.
    QTest::addRow("cut short") << body.first(late);
    QTest::addRow("text not closed") << body.first(late) + R"({"name":"x)";
    // An element whose "{" is closed by "]", placed in front of the late element.
    QTest::addRow("brace closed by a bracket") << QByteArray(body).insert(late, R"({"a":1],)");
    // trimmed drops the final newline and chopped(1) drops "]", so the outer list ends with "}".
    QTest::addRow("list closed by a brace") << body.trimmed().chopped(1) + "}";
    // The inserted element lacks the colon between key and value.
    QTest::addRow("bad element syntax") << QByteArray(body).insert(late, R"({"a" 1},)");
}

void XtreamClientTest::longListBrokenLate()
{
    // However far in the fault lies, the whole list is refused, as a short one would be.
    QFETCH(QByteArray, body);
    const auto parsed = XtreamClient::parseContents(body, ContentsType::movie, {});
    QVERIFY(!parsed.ok);
    // No records are handed out from the part read before the broken spot.
    QVERIFY(parsed.items.isEmpty());
}

void XtreamClientTest::channelElements()
{
    XtreamClient::HistoryMarks marks;
    marks.liked = {u"10"_s};
    marks.watched = {u"11"_s};
    const QByteArray body = R"([
        {"num":1,"name":"One","stream_type":"live","stream_id":10,"stream_icon":"http://l/1.png","tv_archive":1,
         "category_id":"3","added":"1600000000","liked":false,"epg_channel_id":"one.uk"},
        {"num":"2","name":"","stream_id":11,"tv_archive":"1","category_id":"3","epg_channel_id":null},
        {"stream_id":12,"name":"Bad added","added":1600000000},
        {"stream_id":13,"name":"Bad category","category_id":3},
        {"stream_id":14,"name":"Archive as real","tv_archive":1.0,"container_extension":"m3u8"}])";
    const auto parsed = XtreamClient::parseChannels(body, marks);
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.skipped, 2);
    QCOMPARE(parsed.items.size(), 3);

    const ChannelModel &one = *parsed.items.at(0);
    QCOMPARE(one.id(), u"10"_s);
    QCOMPARE(one.title(), u"One"_s);
    QCOMPARE(one.icon(), u"http://l/1.png"_s);
    QCOMPARE(one.number(), u"1"_s);
    // Neither stream_type nor the absent container_extension is used here; the extension defaults
    // to "ts".
    QCOMPARE(one.extension(), u"ts"_s);
    QCOMPARE(one.categoryId(), u"3"_s);
    QVERIFY(one.tvArchived);
    QCOMPARE(one.epgChannelId(), u"one.uk"_s);
    QVERIFY(one.liked); // the history wins over the element's own key
    QVERIFY(!one.watched);

    const ChannelModel &two = *parsed.items.at(1);
    QCOMPARE(two.title(), u"Unknown"_s);
    QCOMPARE(two.number(), u"2"_s);
    QVERIFY(!two.tvArchived); // the text "1" is no archive mark
    QCOMPARE(two.epgChannelId(), QString());
    QVERIFY(two.watched);

    // The real number 1.0 marks an archive, unlike the text "1" above; an explicit
    // container_extension replaces "ts".
    QVERIFY(parsed.items.at(2)->tvArchived);
    QCOMPARE(parsed.items.at(2)->extension(), u"m3u8"_s);
}

void XtreamClientTest::categoryElements()
{
    // Numeric ids become text, and empty or absent names become "Unknown"; parent_id has no effect
    // on the result.
    const auto parsed = XtreamClient::parseCategories(
        R"([{"category_id":"5","category_name":"Action","parent_id":0},{"category_id":6,"category_name":""},{"category_id":"7"}])");
    QVERIFY(parsed.ok);
    QCOMPARE(parsed.items.size(), 3);
    QCOMPARE(parsed.items.at(0), CategoryModel::make(u"5"_s, u"Action"_s));
    QCOMPARE(parsed.items.at(1), CategoryModel::make(u"6"_s, u"Unknown"_s));
    QCOMPARE(parsed.items.at(2), CategoryModel::make(u"7"_s, u"Unknown"_s));
}

void XtreamClientTest::instructionSetsReadAlike_data()
{
    QTest::addColumn<QByteArray>("body");
    // Texts longer than a vector register, with escapes on both sides of its edges.
    const QByteArray longText = QByteArray(40, 'a') + R"(\"\u00e9\\\n)" + QByteArray(70, 'b') +
                                R"(\ud83d\ude00\/)" + QByteArray(25, 'c');
    // Together the two records touch every key the three readers look at. Ids include -7 and the
    // largest 64-bit unsigned value, and category_name is also given a list value.
    QTest::addRow("records") << QByteArray(
        R"([{"stream_id":1,"series_id":-7,"category_id":"5","category_name":"Action","name":"Heat",
            "stream_icon":"http://i/1.jpg","cover":"http://c/1.jpg","rating":7.5,"num":3,
            "container_extension":"mkv","trailer":"t","youtube_trailer":"y","added":"1600000000",
            "tv_archive":1,"m3u_url":"http://m/1","stream_type":"live","epg_channel_id":"e\u00e9.1"},
           {"stream_id":"2","series_id":18446744073709551615,"category_id":9,"name":2.5e3,
            "rating":null,"num":-12,"added":1e2,"tv_archive":1.0,"info":{"a":[1,{"b":null}]},
            "category_name":["x",{"y":2}]}])");
    QTest::addRow("escapes") << QByteArray(R"([{"stream_id":"x)" + longText + R"(","name":")" + longText +
                                           R"(","category_id":"é\t","category_name":")" + longText +
                                           R"(","stream_icon":"\u0041\u00DF"}])");
    // Wrong value types in the first and sixth elements, plus non-object elements and an empty
    // object, so skipping must agree too.
    QTest::addRow("bad elements") << QByteArray(
        R"([{"stream_id":1,"stream_icon":5,"category_id":3,"added":7},42,"x",null,[],
            {"stream_id":2,"container_extension":true,"trailer":{},"category_name":false},{}])");
    QTest::addRow("truncated") << QByteArray(R"([{"stream_id":1,"name":"A"},{"stream_id":)");
    // The name holds bytes that are not valid UTF-8.
    QTest::addRow("bad text") << QByteArray("[{\"stream_id\":1,\"name\":\"\xff\xfe\"}]");
    QTest::addRow("not an array") << QByteArray(R"({"user_info":{}})");
    QTest::addRow("empty") << QByteArray();
    // 2000 nested lists.
    QTest::addRow("nested too deep") << QByteArray(2000, '[') + QByteArray(2000, ']');
}

void XtreamClientTest::instructionSetsReadAlike()
{
    // A null result means this processor has no AVX2 readers, and there is nothing to compare.
    const XtreamClient::ListReaders *avx2 = XtreamClient::avx2ListReaders();
    if (!avx2)
        QSKIP("this processor runs only the portable readers");
    // Where AVX2 readers exist, they are the ones listReaders() selects.
    QCOMPARE(&XtreamClient::listReaders(), avx2);
    QFETCH(QByteArray, body);
    // A tight copy, and one with room behind it that the readers use in place.
    QByteArray tight(body.constData(), body.size());
    // reserve gives roomy spare capacity behind its bytes while tight stays exactly the size of
    // the body.
    QByteArray roomy = body;
    roomy.reserve(body.size() + 128);
    QCOMPARE(describe(*avx2, tight), describe(XtreamClient::baselineListReaders(), tight));
    // Both copies are checked against the baseline on the tight copy, so room behind the bytes
    // must not change any result.
    QCOMPARE(describe(*avx2, roomy), describe(XtreamClient::baselineListReaders(), tight));
}

void XtreamClientTest::continuePositions()
{
    // The leading comma gives an empty entry. For id 12, listed twice, the test expects 33.5 and
    // not 0.20.
    const auto positions = XtreamClient::continuePositions(u",12-33.50,7-10.00,12-0.20,30-0.40"_s);
    QCOMPARE(positions.value(u"12"_s), 33.5);
    QCOMPARE(positions.value(u"7"_s), 10.0);
    // Keys are whole ids: "1" and "3" are not taken from "12" or "30".
    QVERIFY(!positions.contains(u"1"_s));
    QVERIFY(!positions.contains(u"3"_s));

    XtreamClient::HistoryMarks marks;
    marks.progress = positions;
    // The third movie, id 1, has no entry in the positions and gets 0.
    const auto parsed = XtreamClient::parseContents(
        R"([{"stream_id":12,"category_id":"1"},{"stream_id":7,"category_id":"1"},{"stream_id":1,"category_id":"1"}])",
        ContentsType::movie, marks);
    QCOMPARE(parsed.items.at(0)->progress, 33.5);
    QCOMPARE(parsed.items.at(1)->progress, 10.0);
    QCOMPARE(parsed.items.at(2)->progress, 0.0);
    // Series never carry a position.
    const auto series =
        XtreamClient::parseContents(R"([{"series_id":12,"category_id":"1"}])", ContentsType::series, marks);
    QCOMPARE(series.items.at(0)->progress, 0.0);
}

void XtreamClientTest::currentProgrammeStartsAtItsStart()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The server's clock runs 7200 seconds behind the device, so texts are written at start -
    // offset and read back with offset added.
    const qint64 offset = 7200;
    // Listing times are the server's local texts; the offset moves them onto the device clock.
    auto listing = [&](const char *id, qint64 start, qint64 stop) {
        return QJsonObject{{u"id"_s, QString::fromLatin1(id)},
                           {u"title"_s, u"VGl0bGU="_s},
                           {u"start"_s, localText(start - offset)},
                           {u"end"_s, localText(stop - offset)},
                           {u"start_timestamp"_s, u"1"_s},
                           {u"stop_timestamp"_s, u"2"_s},
                           {u"has_archive"_s, 1}};
    };
    const QJsonObject reply{
        {u"epg_listings"_s,
         QJsonArray{listing("past", now - 7200, now - 3600), listing("starts-now", now, now + 600),
                    listing("on-air", now - 60, now + 60), listing("also-on-air", now - 30, now + 90)}}};
    // The third argument is the moment used to pick the current programme.
    const auto guide = XtreamClient::readPrograms(reply, offset, now);
    QVERIFY(guide);
    QCOMPARE(guide->programs.size(), 4);
    // now - 7200 written as local text minus offset and read back with offset gives the original
    // value.
    QCOMPARE(guide->programs.at(0).startTimestamp, QString::number(now - 7200));
    QCOMPARE(guide->programs.at(0).stopTimestamp, QString::number(now - 3600));
    // The title passes through unchanged; the reader does not decode it.
    QCOMPARE(guide->programs.at(0).title, u"VGl0bGU="_s);
    QVERIFY(guide->programs.at(0).hasArchive);
    // The first programme on air in the list's order; one that starts at this very second is.
    QVERIFY(guide->currentProgram);
    QCOMPARE(guide->currentProgram->id, u"starts-now"_s);

    // One that ends at this very second is not.
    const QJsonObject edges{{u"epg_listings"_s, QJsonArray{listing("ends-now", now - 600, now),
                                                           listing("starts-now", now, now + 600)}}};
    const auto next = XtreamClient::readPrograms(edges, offset, now);
    QVERIFY(next);
    QCOMPARE(next->programs.size(), 2);
    QVERIFY(next->currentProgram);
    QCOMPARE(next->currentProgram->id, u"starts-now"_s);
    const QJsonObject ended{{u"epg_listings"_s, QJsonArray{listing("ends-now", now - 600, now)}}};
    // A programme is on air from its start up to, but not including, its stop; one that ended at
    // now leaves none current.
    QVERIFY(!XtreamClient::readPrograms(ended, offset, now)->currentProgram);
}

void XtreamClientTest::guideWithoutListings()
{
    // No "epg_listings" key or a null value gives no guide at all; an empty array gives a guide
    // with no programmes.
    QVERIFY(!XtreamClient::readPrograms(QJsonObject{{u"js"_s, 1}}, 0, 0));
    QVERIFY(!XtreamClient::readPrograms(QJsonObject{{u"epg_listings"_s, QJsonValue::Null}}, 0, 0));
    const auto empty = XtreamClient::readPrograms(QJsonObject{{u"epg_listings"_s, QJsonArray{}}}, 0, 0);
    QVERIFY(empty);
    QVERIFY(empty->programs.isEmpty());
}

void XtreamClientTest::guideWallClockTimes_data()
{
    QTest::addColumn<QString>("start"); // as the server writes it, read in Europe/Berlin
    QTest::addColumn<qint64>("seconds");
    // With offset 60 the expected start is seconds + 60.
    QTest::addRow("winter") << u"2026-01-10 12:00:00"_s << qint64(1768042800);
    // Clocks go from 02:00 to 03:00: half past two is read half an hour past the change.
    QTest::addRow("in the spring gap") << u"2026-03-29 02:30:00"_s << qint64(1774747800);
    // The start and end of the gap both map to 1774746000. Half past two lies 1800 seconds later,
    // and half past one 1800 seconds earlier.
    QTest::addRow("start of the spring gap") << u"2026-03-29 02:00:00"_s << qint64(1774746000);
    QTest::addRow("end of the spring gap") << u"2026-03-29 03:00:00"_s << qint64(1774746000);
    QTest::addRow("before the spring gap") << u"2026-03-29 01:30:00"_s << qint64(1774744200);
}

// A guide time the local zone skips is still a time: the channel's guide is read whole.
void XtreamClientTest::guideWallClockTimes()
{
    QFETCH(QString, start);
    QFETCH(qint64, seconds);
    // While berlin lives, local texts are read in Europe/Berlin, as the column comment states.
    const LocalZone berlin("Europe/Berlin");
    const QJsonObject listing{{u"id"_s, u"1"_s},
                              {u"title"_s, u"VGl0bGU="_s},
                              {u"start"_s, start},
                              {u"end"_s, u"2026-03-29 04:00:00"_s},
                              {u"start_timestamp"_s, u"1"_s},
                              {u"stop_timestamp"_s, u"2"_s}};
    // A second, ordinary programme: the guide must keep both, not stop at the time the zone skips.
    const QJsonObject later{{u"id"_s, u"2"_s},
                            {u"title"_s, u"VGl0bGU="_s},
                            {u"start"_s, u"2026-03-29 04:00:00"_s},
                            {u"end"_s, u"2026-03-29 05:00:00"_s},
                            {u"start_timestamp"_s, u"1"_s},
                            {u"stop_timestamp"_s, u"2"_s}};
    const auto guide =
        XtreamClient::readPrograms(QJsonObject{{u"epg_listings"_s, QJsonArray{listing, later}}}, 60, 0);
    QVERIFY(guide);
    QCOMPARE(guide->programs.size(), 2);
    QCOMPARE(guide->programs.at(0).startTimestamp, QString::number(seconds + 60));
    // The end text is one hour after the change: 1774746000 + 3600 = 1774749600, plus the offset
    // of 60.
    QCOMPARE(guide->programs.at(0).stopTimestamp, QString::number(1774749600 + 60));
}

void XtreamClientTest::categoriesWithPseudoCategories_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("pseudo");
    // key is the storage key holding the raw categories reply; pseudo lists the ids put before the
    // server's categories.
    QTest::addRow("movies") << int(ContentsType::movie) << "get_vod_categories"
                            << "saved-movie-categories"
                            << QStringList{"all", "favorites", "continue-watching"};
    QTest::addRow("series") << int(ContentsType::series) << "get_series_categories"
                            << "saved-series-categories"
                            << QStringList{"all", "favorites", "continue-watching"};
    QTest::addRow("live") << int(ContentsType::channel) << "get_live_categories"
                          << "saved-channel-categories" << QStringList{"all", "favorites"};
}

void XtreamClientTest::categoriesWithPseudoCategories()
{
    QFETCH(int, type);
    QFETCH(QString, action);
    QFETCH(QString, key);
    QFETCH(QStringList, pseudo);
    XtreamFixture fixture;

    // An empty list from the server still gives the pseudo categories.
    fixture.server.setAction(action, "[]");
    CategoryList empty = QCoro::waitFor(fixture.contents().getCategories(ContentsType(type)));
    QStringList ids;
    for (const CategoryModel &category : empty)
        ids << category.id;
    QCOMPARE(ids, pseudo);
    // Their titles are set here, not taken from the server.
    QCOMPARE(empty.at(0).title, u"ALL"_s);
    QCOMPARE(empty.at(1).title, u"Favorites"_s);
    QCOMPARE(fixture.storage().getStringData(key), QString()); // an empty answer is not stored

    const QByteArray body = R"([{"category_id":"3","category_name":"News"}])";
    fixture.server.setAction(action, body);
    const CategoryList filled = QCoro::waitFor(fixture.contents().getCategories(ContentsType(type)));
    // One real category after the pseudo ones, last in the list.
    QCOMPARE(filled.size(), pseudo.size() + 1);
    QCOMPARE(filled.last(), CategoryModel::make(u"3"_s, u"News"_s));
    // The reply body is stored as received, as text.
    QCOMPARE(fixture.storage().getStringData(key), QString::fromUtf8(body));
}

void XtreamClientTest::listsAreCachedAndMarked()
{
    XtreamFixture fixture;
    // Stored history: movie 2 is a favourite, movies 1 and 2 are watched, and movie 1 is a quarter
    // through.
    fixture.storage().saveStringData(u"favorite-movies"_s, u"2"_s);
    fixture.storage().saveStringData(u"watched-movies"_s, u"1,2"_s);
    fixture.storage().saveStringData(u"continue-watch-movies"_s, u"1-0.25"_s);
    const QByteArray body =
        R"([{"stream_id":1,"category_id":"1","name":"A"},{"stream_id":2,"category_id":"1","name":"B"}])";
    fixture.server.setAction(u"get_vod_streams"_s, body);

    // The first load downloads, applies the stored marks and saves the body under "saved-movies".
    const ContentList first = QCoro::waitFor(fixture.contents().getContents(ContentsType::movie));
    QCOMPARE(first.size(), 2);
    QVERIFY(!first.at(0)->liked);
    QVERIFY(first.at(1)->liked);
    QVERIFY(first.at(0)->watched && first.at(1)->watched);
    QCOMPARE(first.at(0)->progress, 0.25);
    QCOMPARE(fixture.storage().getStringData(u"saved-movies"_s), QString::fromUtf8(body));

    // Within the day the cached list answers; the server is not asked again.
    const ContentList second = QCoro::waitFor(fixture.contents().getContents(ContentsType::movie));
    QCOMPARE(second.size(), 2);
    QCOMPARE(fixture.server.count(u"get_vod_streams"_s), 1);
    QVERIFY(first.at(0) != second.at(0)); // records are rebuilt at every load

    const ChannelList noChannels = QCoro::waitFor(fixture.contents().getChannels());
    QVERIFY(noChannels.isEmpty()); // the server has no "get_live_streams" reply (404)
    // Channels asked through getContents, and categories of the episod type, also come back empty.
    QVERIFY(QCoro::waitFor(fixture.contents().getContents(ContentsType::channel)).isEmpty());
    QVERIFY(QCoro::waitFor(fixture.contents().getCategories(ContentsType::episod)).isEmpty());
}

void XtreamClientTest::listWithOneBadElementIsCachedAndKept()
{
    XtreamFixture fixture;
    // The second series has cover false and is skipped; the other two are kept.
    const QByteArray body = R"([{"series_id":1,"category_id":"1","name":"A"},
                                {"series_id":2,"category_id":"1","name":"B","cover":false},
                                {"series_id":3,"category_id":"1","name":"C"}])";
    fixture.server.setAction(u"get_series"_s, body);
    const ContentList series = QCoro::waitFor(fixture.contents().getContents(ContentsType::series));
    QCOMPARE(series.size(), 2);
    QCOMPARE(series.at(1)->id(), u"3"_s);
    // The body is cached unchanged, bad element included, and read again from there.
    QCOMPARE(fixture.storage().getStringData(u"saved-series"_s), QString::fromUtf8(body));
    // The cached copy gives the same two series.
    QCOMPARE(QCoro::waitFor(fixture.contents().getContents(ContentsType::series)).size(), 2);
}

// A list of catalogue size is cached in the box file and read back from it on the worker; once
// its bytes there changed behind the box's back, the load gives nothing rather than other records,
// and does not ask the server (a damaged cache waits for a reload).
void XtreamClientTest::largeCachedListIsReadFromTheBoxFile()
{
    XtreamFixture fixture;
    QByteArray body = "[";
    int count = 0;
    // Adds films until the body reaches 200 KiB; count ends as the number of films, numbered 1 to
    // count.
    for (; body.size() < 200 * 1024; ++count)
        body += QByteArray(count ? "," : "") + R"({"stream_id":)" + QByteArray::number(count + 1) +
                R"(,"category_id":"1","name":"Film )" + QByteArray::number(count + 1) + R"("})";
    body += "]";
    fixture.server.setAction(u"get_vod_streams"_s, body);
    QCOMPARE(QCoro::waitFor(fixture.contents().getContents(ContentsType::movie)).size(), count);

    const ContentList cached = QCoro::waitFor(fixture.contents().getContents(ContentsType::movie));
    QCOMPARE(cached.size(), count);
    QCOMPARE(cached.last()->title(), u"Film %1"_s.arg(count));
    QCOMPARE(fixture.server.count(u"get_vod_streams"_s), 1);

    // Flush writes the cached list into the box file before the test edits that file.
    fixture.storage().flush();
    QFile file(QDir(fixture.registry->dataDirectory()).filePath(u"qev-p1.hive"_s));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Finds the text of film 1000 inside the stored body.
    const qsizetype at = file.readAll().indexOf(R"("name":"Film 1000")");
    QVERIFY(at > 0);
    // "name":"Film  is 13 characters, so at + 13 is the first digit of 1000.
    QVERIFY(file.seek(at + 13));
    QCOMPARE(file.write("7"), 1); // "Film 7000"
    file.close();
    // The load gives an empty list, not film 7000 or the other records.
    QVERIFY(QCoro::waitFor(fixture.contents().getContents(ContentsType::movie)).isEmpty());
    // Still one request: a damaged cache does not cause a download.
    QCOMPARE(fixture.server.count(u"get_vod_streams"_s), 1);
}

void XtreamClientTest::failedRequestGivesEmptyList()
{
    XtreamFixture fixture;
    // An HTTP 500 reply gives an empty list even though its body is a valid list.
    fixture.server.setAction(u"get_vod_streams"_s, R"([{"stream_id":1,"category_id":"1"}])", 500);
    QVERIFY(QCoro::waitFor(fixture.contents().getContents(ContentsType::movie)).isEmpty());
    // An object where a list is expected is refused as well.
    fixture.server.setAction(u"get_vod_categories"_s, R"({"error":"nope"})");
    QVERIFY(QCoro::waitFor(fixture.contents().getCategories(ContentsType::movie)).isEmpty());
    // Neither failed reply is cached.
    QCOMPARE(fixture.storage().getStringData(u"saved-movies"_s), QString());
    QCOMPARE(fixture.storage().getStringData(u"saved-movie-categories"_s), QString());
}

void XtreamClientTest::marksReadAfterTheDownload_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("movies") << int(ContentsType::movie) << "get_vod_streams"
                            << QByteArray(R"([{"stream_id":4,"category_id":"1","name":"A"}])");
    QTest::addRow("series") << int(ContentsType::series) << "get_series"
                            << QByteArray(R"([{"series_id":4,"category_id":"1","name":"S"}])");
    QTest::addRow("channels") << int(ContentsType::channel) << "get_live_streams"
                              << QByteArray(R"([{"stream_id":4,"category_id":"1","name":"C"}])");
}

// A like and a start made while the list downloads are in the records it gives.
void XtreamClientTest::marksReadAfterTheDownload()
{
    QFETCH(int, type);
    QFETCH(QString, action);
    QFETCH(QByteArray, body);
    // A plain HTTP server with handlers written here, which this test needs in order to hold one
    // reply back.
    LoopbackServer server;
    ReplyGate gate;
    server.routes().Get("/player_api.php", [&](const httplib::Request &request, httplib::Response &response) {
        if (request.get_param_value("action") == action.toStdString()) {
            // Blocks the server thread at the gate, so the download is still open while the marks
            // are written.
            gate.wait();
            response.set_content(body.toStdString(), "application/json");
        } else {
            // Every other action, the login among them, gets an empty object.
            response.set_content("{}", "application/json");
        }
    });
    server.start();
    TestRegistry registry;
    StorageRepository &storage = registry.openBoxes(u"p1"_s);
    // The login fails against this server; the API prefix is set all the same.
    QCoro::waitFor(registry.get<PlaylistRepository>().checkIsXtreme(server.baseUrl() +
                                                                    u"/get.php?username=u&password=p"_s));
    ContentRepository &contents = registry.get<ContentRepository>();

    const ContentsType kind = ContentsType(type);
    bool done = false;
    bool liked = false;
    bool watched = false;
    // The coroutine captures by reference; task holds it until done is set.
    auto read = [&]() -> QCoro::Task<> {
        if (kind == ContentsType::channel) {
            const ChannelList list = co_await contents.getChannels();
            liked = !list.isEmpty() && list.first()->liked;
            watched = !list.isEmpty() && list.first()->watched;
        } else {
            const ContentList list = co_await contents.getContents(kind);
            liked = !list.isEmpty() && list.first()->liked;
            watched = !list.isEmpty() && list.first()->watched;
        }
        done = true;
    };
    QCoro::Task<> task = read();
    // Waits up to 15 seconds for the request to reach the gate.
    QTRY_COMPARE_WITH_TIMEOUT(gate.arrived(), 1, 15000);
    const QString kindName = kind == ContentsType::movie    ? u"movies"_s
                             : kind == ContentsType::series ? u"series"_s
                                                            : u"channels"_s;
    // Storage keys are "favorite-" and "watched-" plus the kind name; both mark id 4, the only
    // element of the reply.
    storage.saveStringData(u"favorite-"_s + kindName, u"4"_s);
    storage.saveStringData(u"watched-"_s + kindName, u"4"_s);
    // Releases the held reply, so the download ends after the marks were saved.
    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
    // Both marks are seen, so they are read after the download, not before it.
    QVERIFY(liked);
    QVERIFY(watched);
}

void XtreamClientTest::programsUseTheServerClock()
{
    const qint64 offset = 3600;
    XtreamFixture fixture(offset);
    QCOMPARE(fixture.registry->get<PlaylistRepository>().serverTimeOffset(), offset);

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The start text is local time at now - 600 - offset; with the server an hour ahead, adding
    // the offset gives now - 600.
    const QByteArray reply = QByteArrayLiteral(R"({"epg_listings":[{"id":"1","epg_id":"x","title":"TmV3cw==",
        "start":")") + localText(now - 600 - offset).toUtf8() +
                             R"(","end":")" + localText(now + 600 - offset).toUtf8() +
                             R"(","start_timestamp":"0","stop_timestamp":"0","has_archive":0}]})";
    fixture.server.setAction(u"get_simple_data_table"_s, reply);
    const auto guide = QCoro::waitFor(fixture.contents().getPrograms(u"42"_s));
    QVERIFY(guide);
    QCOMPARE(guide->programs.size(), 1);
    QCOMPARE(guide->programs.at(0).startTimestamp, QString::number(now - 600));
    // With the programme running from now - 600 to now + 600, it is current.
    QVERIFY(guide->currentProgram);
    // The guide request carries the channel id as stream_id.
    QVERIFY(fixture.server.requests().last().contains(u"stream_id=42"_s));

    fixture.server.setAction(u"get_simple_data_table"_s, R"({"js":[]})");
    // A reply without "epg_listings" gives no guide.
    QVERIFY(!QCoro::waitFor(fixture.contents().getPrograms(u"42"_s)));
}

void XtreamClientTest::details()
{
    XtreamFixture fixture;
    fixture.server.setAction(u"get_series_info"_s,
                             R"({"seasons":[],"info":{"name":"Show"},"episodes":{"2":[],"1":[]}})");
    const DetailsReply series = QCoro::waitFor(fixture.contents().getDetails(ContentsType::series, u"9"_s));
    QCOMPARE(series.json.value("info"_L1).toObject().value("name"_L1).toString(), u"Show"_s);
    // Episode keys keep the reply's order, "2" before "1", and are not sorted.
    QCOMPARE(series.episodeKeys, (QStringList{"2", "1"}));
    QVERIFY(fixture.server.requests().last().contains(u"series_id=9"_s));

    fixture.server.setAction(u"get_vod_info"_s, "not json");
    // A body that is not JSON gives empty details.
    QVERIFY(QCoro::waitFor(fixture.contents().getDetails(ContentsType::movie, u"7"_s)).isEmpty());
    QVERIFY(fixture.server.requests().last().contains(u"vod_id=7"_s));
}

// A guide of a thousand programmes comes back whole, read on a thread other than this one.
void XtreamClientTest::programsAreReadOnAWorker()
{
    XtreamFixture fixture;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QByteArray listings;
    for (int i = 0; i < 1000; ++i) {
        // Programmes 600 seconds apart from an hour ago; programme 6 starts at now, so one is
        // current.
        const qint64 start = now - 3600 + qint64(i) * 600;
        if (i > 0)
            listings += ',';
        listings += R"({"id":")" + QByteArray::number(i) + R"(","epg_id":"x","title":"TmV3cw==","start":")" +
                    localText(start).toUtf8() + R"(","end":")" + localText(start + 600).toUtf8() +
                    R"(","start_timestamp":"0","stop_timestamp":"0","has_archive":0})";
    }
    fixture.server.setAction(u"get_simple_data_table"_s, R"({"epg_listings":[)" + listings + "]}");
    // Created after the reply is set and before the call, so it holds only this call's lines.
    CatalogueLines lines;
    const auto guide = QCoro::waitFor(fixture.contents().getPrograms(u"42"_s));
    QVERIFY(guide);
    QCOMPARE(guide->programs.size(), 1000);
    QCOMPARE(guide->programs.at(0).startTimestamp, QString::number(now - 3600));
    QVERIFY(guide->currentProgram);
    const auto read = lines.containing(u"guide of channel 42 read"_s);
    QCOMPARE(read.size(), 1);
    // The one "read" line came from a thread other than the test's own.
    QVERIFY(read.first().thread != QThread::currentThread());

    // A cut reply gives no guide and one line naming the reason.
    fixture.server.setAction(u"get_simple_data_table"_s, R"({"epg_listings":[{"id":)");
    QVERIFY(!QCoro::waitFor(fixture.contents().getPrograms(u"42"_s)));
    QCOMPARE(lines.containing(u"guide of channel 42: the reply is not a JSON object"_s).size(), 1);
}

// Thousands of seasons: read once, on a worker, the seasons in the reply's order, the object
// as Qt's own reader gives it.
void XtreamClientTest::longSeriesIsReadOnAWorker()
{
    constexpr int seasons = 4000;
    const QByteArray body = longSeries(seasons);
    XtreamFixture fixture;
    fixture.server.setAction(u"get_series_info"_s, body);
    CatalogueLines lines;
    const DetailsReply series = QCoro::waitFor(fixture.contents().getDetails(ContentsType::series, u"9"_s));
    // 4000 keys, from "4000" down to "1", in the reply's order.
    QCOMPARE(series.episodeKeys.size(), seasons);
    QCOMPARE(series.episodeKeys.first(), QString::number(seasons));
    QCOMPARE(series.episodeKeys.last(), u"1"_s);
    // The object equals what QJsonDocument gives for the same body.
    QCOMPARE(series.json, QJsonDocument::fromJson(body).object());
    const QJsonObject info = series.json.value("info"_L1).toObject();
    // The tmdb value, past the 64-bit range, is held as a double.
    QVERIFY(info.value("tmdb"_L1).isDouble());
    const QJsonObject episode =
        series.json.value("episodes"_L1).toObject().value("7"_L1).toArray().at(1).toObject();
    // 2^53 + 1 comes back exact through toInteger().
    QCOMPARE(episode.value("info"_L1).toObject().value("big"_L1).toInteger(), 9007199254740993LL);
    const auto read = lines.containing(u"details of series 9 read: %1 seasons"_s.arg(seasons));
    QCOMPARE(read.size(), 1);
    QVERIFY(read.first().thread != QThread::currentThread());
    // Repeated keys: the last "episodes" counts, a season key is listed once.
    const auto repeated =
        DetailsReply::fromBody(R"({"episodes":{"1":[]},"episodes":{"3":[],"2":[],"3":[]}})");
    QVERIFY(repeated);
    // The second "episodes" object is used, and its repeated "3" keeps its first position: "3",
    // "2".
    QCOMPARE(repeated->episodeKeys, (QStringList{"3", "2"}));
}

void XtreamClientTest::malformedDetails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason"); // empty: read, without the order of the seasons
    QTest::addRow("not JSON") << QByteArray("not json") << u"the reply is not JSON"_s;
    QTest::addRow("empty") << QByteArray() << u"the reply is not JSON"_s;
    // The last 20 bytes are removed, so the object is never closed.
    QTest::addRow("cut short") << longSeries(50).chopped(20) << u"the reply is not JSON"_s;
    QTest::addRow("a list") << QByteArray("[1,2]") << u"the reply is not a JSON object"_s;
    QTest::addRow("a text") << QByteArray("\"info\"") << u"the reply is not a JSON object"_s;
    QTest::addRow("bad UTF-8") << QByteArray("{\"info\":\"\xff\"}") << u"the reply is not JSON"_s;
    // 5000 opening brackets with none closed.
    QTest::addRow("too deep") << QByteArray(5000, '[') << u"the reply is not JSON"_s;
    // With "episodes" a list the reply is still read, with no season keys.
    QTest::addRow("episodes a list") << QByteArray(R"({"episodes":[1]})") << QString();
    // An integer past 64 bits does not stop the read.
    QTest::addRow("integer past 64 bits")
        << QByteArray(R"({"n":123456789012345678901234,"episodes":{"1":[]}})") << QString();
}

// A reply that is not a JSON object gives empty details and a line saying why, never a crash;
// one Qt reads is read as before.
void XtreamClientTest::malformedDetails()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    QString error;
    const std::optional<DetailsReply> direct = DetailsReply::fromBody(body, &error);
    // A value is returned exactly for the rows with an empty reason.
    QCOMPARE(direct.has_value(), reason.isEmpty());
    // The empty reason is a prefix of any text, so rows that read well pass this check whatever
    // the error holds.
    QVERIFY2(error.startsWith(reason), qPrintable(error));
    if (direct) {
        QCOMPARE(direct->json, QJsonDocument::fromJson(body).object());
        // Season keys appear only when "episodes" is an object.
        QVERIFY(direct->episodeKeys.isEmpty() || body.contains("episodes\":{"));
    }

    XtreamFixture fixture;
    fixture.server.setAction(u"get_vod_info"_s, body);
    CatalogueLines lines;
    const DetailsReply movie = QCoro::waitFor(fixture.contents().getDetails(ContentsType::movie, u"7"_s));
    // Through the repository, movie details are empty exactly when the direct read failed.
    QCOMPARE(movie.isEmpty(), !direct);
    if (!direct)
        QCOMPARE(lines.containing(u"details of movie 7: "_s + reason).size(), 1);
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(XtreamClientTest)
#include "tst_xtream_client.moc"
