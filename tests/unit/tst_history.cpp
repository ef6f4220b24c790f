/*
 * Tests of the playback history kept in storage. PlayerHistory maps each content type to its
 * favorites, watched and continue-watching keys, and PlayerRepository edits the comma-separated
 * lists stored under those keys. init builds a fresh TestRegistry for each test and finishes both
 * storage initialisations before taking the player repository. cleanup clears the pointers before
 * dropping the registry that owns their objects. Lists are seeded with saveStringData and read
 * back raw, so the tests pin the exact text, order and number format.
 */
#include "repositories/player/player_history.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QTest>

using namespace Qt::StringLiterals;

class HistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void keys_data();
    void keys();
    void favoriteSwitches_data();
    void favoriteSwitches();
    void watchedKeepsFirstPlace();
    void positions_data();
    void positions();
    void episodePositionUsesCompositeId();
    void positionLookup_data();
    void positionLookup();
    void typesWithoutList();

private:
    // Raw text stored under the key, so comparisons also see separators and empty entries.
    QString stored(const char *key) const { return m_storage->getStringData(QString::fromLatin1(key)); }

    // Owns the storage and player objects that the two raw pointers below refer to.
    std::unique_ptr<TestRegistry> m_fixture;
    StorageRepository *m_storage{nullptr};
    PlayerRepository *m_player{nullptr};
};

void HistoryTest::init()
{
    m_fixture = std::make_unique<TestRegistry>();
    m_storage = &m_fixture->get<StorageRepository>();
    // Both initialisations are awaited to completion before the player repository is fetched.
    QCoro::waitFor(m_storage->initCoreStorage());
    QCoro::waitFor(m_storage->initDataStroage(u"4"_s));
    m_player = &m_fixture->get<PlayerRepository>();
}

void HistoryTest::cleanup()
{
    m_player = nullptr;
    m_storage = nullptr;
    m_fixture.reset();
}

// Series, channel, program and m3u have no continue list of their own and share the movies' one.
// Program and m3u have no favorites or watched key, shown here as an empty string.
void HistoryTest::keys_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("favorites");
    QTest::addColumn<QString>("watched");
    QTest::addColumn<QString>("continueWatching");
    QTest::addRow("movie") << int(ContentsType::movie) << "favorite-movies"
                           << "watched-movies"
                           << "continue-watch-movies";
    QTest::addRow("series") << int(ContentsType::series) << "favorite-series"
                            << "watched-series"
                            << "continue-watch-movies";
    QTest::addRow("episod") << int(ContentsType::episod) << "favorite-episods"
                            << "watched-episods"
                            << "continue-watch-episods";
    QTest::addRow("channel") << int(ContentsType::channel) << "favorite-channels"
                             << "watched-channels"
                             << "continue-watch-movies";
    QTest::addRow("program") << int(ContentsType::program) << ""
                             << ""
                             << "continue-watch-movies";
    QTest::addRow("m3u") << int(ContentsType::m3u) << ""
                         << ""
                         << "continue-watch-movies";
}

void HistoryTest::keys()
{
    QFETCH(int, type);
    QTEST(PlayerHistory::favoritesKey(ContentsType(type)), "favorites");
    QTEST(PlayerHistory::watchedKey(ContentsType(type)), "watched");
    QTEST(PlayerHistory::continueWatchingKey(ContentsType(type)), "continueWatching");
}

// Each row seeds "favorite-movies" and toggles the ids in turn. An id that is absent is appended,
// and one that is present loses only its first whole-entry occurrence, so "120" never matches
// "12".
void HistoryTest::favoriteSwitches_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("after");
    QTest::addRow("on") << "" << QStringList{"12"} << "12";
    QTest::addRow("twice is off") << "" << QStringList{"12", "12"} << "";
    QTest::addRow("appended last") << "3,7" << QStringList{"12"} << "3,7,12";
    QTest::addRow("first occurrence removed") << "12,3,12" << QStringList{"12"} << "3,12";
    QTest::addRow("whole id only") << "120,1" << QStringList{"12"} << "120,1,12";
    // Removing 5 from ",5" leaves the list [""], which joins back to an empty string.
    QTest::addRow("empty entry kept") << ",5" << QStringList{"5"} << "";
    QTest::addRow("empty entry beside new") << ",5" << QStringList{"6"} << ",5,6";
}

// liked must report success for every toggle, and the series list stays untouched.
void HistoryTest::favoriteSwitches()
{
    QFETCH(QString, before);
    QFETCH(QStringList, switches);
    m_storage->saveStringData(u"favorite-movies"_s, before);
    for (const QString &id : switches)
        QVERIFY(QCoro::waitFor(m_player->liked(ContentsType::movie, id)));
    QTEST(stored("favorite-movies"), "after");
    QCOMPARE(m_storage->getStringData(u"favorite-series"_s), QString());
}

// watched moves a repeated id to the front instead of adding it twice, so 5, 9, 5 leaves "9,5"
// with the newest first.
void HistoryTest::watchedKeepsFirstPlace()
{
    for (const char *id : {"5", "9", "5"})
        QVERIFY(QCoro::waitFor(m_player->watched(ContentsType::channel, QString::fromLatin1(id))));
    QCOMPARE(stored("watched-channels"), u"9,5"_s);

    QVERIFY(QCoro::waitFor(m_player->watched(ContentsType::episod, u"Show-12"_s)));
    QVERIFY(QCoro::waitFor(m_player->watched(ContentsType::episod, u"Show-13"_s)));
    QCOMPARE(stored("watched-episods"), u"Show-13,Show-12"_s);
}

// Entries are "id-position" with two decimals, newest first. Only the first entry whose id matches
// exactly is replaced, so "30" survives a save of "3", and a second "3" entry stays.
void HistoryTest::positions_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("position");
    QTest::addColumn<QString>("after");
    QTest::addRow("first") << ""
                           << "3" << 0.25 << "3-0.25";
    QTest::addRow("replaces own entry") << "3-0.25"
                                        << "3" << 0.5 << "3-0.50";
    QTest::addRow("keeps longer id") << "30-0.40,3-0.25"
                                     << "3" << 0.5 << "3-0.50,30-0.40";
    QTest::addRow("front of the list") << "7-0.10,8-0.20"
                                       << "9" << 0.333 << "9-0.33,7-0.10,8-0.20";
    // 0.376 is written as 0.38.
    QTest::addRow("rounds to hundredths") << ""
                                          << "4" << 0.376 << "4-0.38";
    QTest::addRow("only first entry removed") << "3-0.10,3-0.20"
                                              << "3" << 0.9 << "3-0.90,3-0.20";
}

void HistoryTest::positions()
{
    QFETCH(QString, before);
    QFETCH(QString, id);
    QFETCH(double, position);
    m_storage->saveStringData(u"continue-watch-movies"_s, before);
    QVERIFY(QCoro::waitFor(m_player->saveToContinueWatching(ContentsType::movie, id, position)));
    QTEST(stored("continue-watch-movies"), "after");
    // The lookup returns the position rounded to hundredths, so 0.333 reads back as 0.33.
    QCOMPARE(m_player->continueWatchingPosition(ContentsType::movie, id), std::round(position * 100) / 100);
}

// Episode ids are "series:episode" and go to "continue-watch-episods". "Show:120" does not match
// "Show:12", and the movies' list never sees either id.
void HistoryTest::episodePositionUsesCompositeId()
{
    QVERIFY(QCoro::waitFor(m_player->saveToContinueWatching(ContentsType::episod, u"Show:12"_s, 0.4)));
    QVERIFY(QCoro::waitFor(m_player->saveToContinueWatching(ContentsType::episod, u"Show:120"_s, 0.7)));
    QCOMPARE(stored("continue-watch-episods"), u"Show:120-0.70,Show:12-0.40"_s);
    QCOMPARE(stored("continue-watch-movies"), QString());
    QCOMPARE(m_player->continueWatchingPosition(ContentsType::episod, u"Show:12"_s), 0.4);
    QCOMPARE(m_player->continueWatchingPosition(ContentsType::episod, u"Show:13"_s), 0.0);
    QCOMPARE(m_player->continueWatchingPosition(ContentsType::movie, u"Show:12"_s), 0.0);
}

// readPosition takes the first entry whose text before the dash equals the id and parses the rest.
// A missing id or a non-number gives 0, and an empty entry is passed over.
void HistoryTest::positionLookup_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("position");
    QTest::addRow("xtream form") << QStringList{"12-33.50", "7-10.00"} << "12" << 33.5;
    QTest::addRow("second entry") << QStringList{"12-33.50", "7-10.00"} << "7" << 10.0;
    QTest::addRow("missing") << QStringList{"12-33.50", "7-10.00"} << "1" << 0.0;
    QTest::addRow("first match wins") << QStringList{"5-0.20", "5-0.90"} << "5" << 0.2;
    QTest::addRow("empty entry") << QStringList{"", "5-0.20"} << "5" << 0.2;
    QTest::addRow("no number") << QStringList{"5-x"} << "5" << 0.0;
}

void HistoryTest::positionLookup()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, id);
    QTEST(PlayerHistory::readPosition(entries, id), "position");
}

// Program and none have no favorites or watched list, so liked and watched report false. readList
// of an empty key gives an empty list.
void HistoryTest::typesWithoutList()
{
    QVERIFY(!QCoro::waitFor(m_player->liked(ContentsType::program, u"1"_s)));
    QVERIFY(!QCoro::waitFor(m_player->watched(ContentsType::none, u"1"_s)));
    QCOMPARE(PlayerHistory::readList(*m_storage, QString()), QStringList());
    // Continue watching has a list for every type: other types share the movies' one.
    QVERIFY(QCoro::waitFor(m_player->saveToContinueWatching(ContentsType::channel, u"2"_s, 0.5)));
    QCOMPARE(stored("continue-watch-movies"), u"2-0.50"_s);
}

QTEST_GUILESS_MAIN(HistoryTest)
#include "tst_history.moc"
