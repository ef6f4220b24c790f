/*
 * Tests for the episode list: buildEpisods turns a series' details reply into seasons and
 * episodes, and EpisodsBloc loads, selects and marks them against a fake Xtream server. The pure
 * tests call buildEpisods directly with a fixed body, a history and a season word. The bloc tests
 * go through Fixture, which starts the server, opens the boxes of playlist "p1" and can wait for a
 * final status. Signal spies record each published state, so tests that must not count the load
 * attach their spy after it. Storage keys such as "watched-episods" are read back to check what
 * the bloc saved.
 */
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episod_builder.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "support/fake_xtream_server.h"
#include "support/published_statuses.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds that every QTRY_ wait in this file allows for the bloc to reach the expected state.
constexpr int patience = 15000;

// Series details as a server sends them: seasons "2" then "1"; season 1 is described.
const QByteArray showDetails = R"({
  "seasons": [{"name": "Season One", "season_number": 1, "cover": "http://c/s1.jpg", "cover_big": null}],
  "info": {"name": "Show"},
  "episodes": {
    "2": [{"id": "21", "episode_num": 1, "title": "", "season": 2, "container_extension": "mkv",
           "info": {"movie_image": null}}],
    "1": [{"id": "11", "episode_num": 4, "title": "", "season": "1", "info": {}},
          {"id": "12", "episode_num": 5, "title": "Finale", "season": 1, "info": {"movie_image": "http://e/12.jpg"}}]
  }
})";

// Parses a fixture body into a DetailsReply and aborts the whole run with qFatal when fromBody
// returns nothing. Every body used here is therefore known to parse, so malformedDetails reaches
// buildEpisods and tests its refusal rather than the parser's.
DetailsReply details(const QByteArray &body)
{
    auto reply = DetailsReply::fromBody(body);
    if (!reply)
        qFatal("bad fixture");
    return *reply;
}

// The series every test uses, id "77" and title "Show". Its poster is the cover and icon the
// builder falls back to, as buildsSeasonsInServerOrder and episodeTitlesImagesAndMarks check.
ContentModel show()
{
    return ContentModel(
        ContentModel::Texts{.id = u"77"_s, .title = u"Show"_s, .icon = u"http://c/poster.jpg"_s});
}

// Status names of the states the spy caught, as publishedStatuses reads them from the EpisodsState
// arguments.
QStringList statuses(const QSignalSpy &spy)
{
    return publishedStatuses<EpisodsState>(spy);
}

// Members are destroyed in reverse order, so the registry, built on the server's base URL, goes
// before the server.
struct Fixture
{
    FakeXtreamServer server;
    std::unique_ptr<TestRegistry> registry;

    Fixture()
    {
        server.start();
        registry = std::make_unique<TestRegistry>(server.serviceBaseUrl());
        registry->openBoxes(u"p1"_s);
    }

    EpisodsBloc &bloc() { return registry->get<EpisodsBloc>(); }
    StorageRepository &storage() { return registry->get<StorageRepository>(); }

    // Loads the series from body and blocks until the status, with its "EpisodsProcessStatus."
    // prefix stripped, equals finalStatus (for example "LOADED"). It checks only the end state,
    // not the states on the way.
    void load(const QByteArray &body, const QString &finalStatus)
    {
        bloc().loadEpisods(std::make_shared<ContentModel>(show()), details(body));
        QTRY_COMPARE_WITH_TIMEOUT(toString(bloc().state().status).remove(u"EpisodsProcessStatus."_s),
                                  finalStatus, patience);
    }
};

} // namespace

class EpisodsTest : public QObject
{
    Q_OBJECT

private slots:
    void buildsSeasonsInServerOrder();
    void seasonOrderOfOddReplies_data();
    void seasonOrderOfOddReplies();
    void episodeTitlesImagesAndMarks();
    void malformedDetails_data();
    void malformedDetails();
    void stateEquality();
    void loadXtreamSeries();
    void loadFailure();
    void loadM3uSeries();
    void selectEpisod();
    void watchedEpisod();
    void continueEpisods();
};

// Seasons follow the key order of the episodes object ("2" before "1"), not numeric order. A
// season without a description gets the season word, a blank and its key, plus the series poster.
// Episodes come out season by season in that same order.
void EpisodsTest::buildsSeasonsInServerOrder()
{
    const BuiltEpisods built = buildEpisods(show(), details(showDetails), {}, u"Staffel"_s);
    QCOMPARE(built.seasons.size(), 2);
    QCOMPARE(built.seasons.at(0).title, u"Staffel 2"_s); // not described: the word, a blank and the key
    QCOMPARE(built.seasons.at(0).number, u"2"_s);
    QCOMPARE(built.seasons.at(0).cover, u"http://c/poster.jpg"_s);
    QCOMPARE(built.seasons.at(1).title, u"Season One"_s);
    QCOMPARE(built.seasons.at(1).cover, u"http://c/s1.jpg"_s);
    QStringList ids;
    for (const EpisodPtr &episod : built.episods)
        ids << episod->id();
    QCOMPARE(ids, (QStringList{"21", "11", "12"}));
}

// Bodies whose episodes object is odd, each with the season keys expected both in episodeKeys and
// in the built seasons.
void EpisodsTest::seasonOrderOfOddReplies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("seasons");
    QTest::addRow("server order") << QByteArray(
                                         R"({"seasons": [], "episodes": {"2": [], "10": [], "1": []}})")
                                  << QStringList{"2", "10", "1"};
    // Qt keeps the last of repeated keys; the order must come from the same object.
    QTest::addRow("repeated episodes key")
        << QByteArray(R"({"seasons": [], "episodes": {"3": [], "1": []}, "episodes": {"2": [], "1": []}})")
        << QStringList{"2", "1"};
    // When the last repeated key holds an array, no keys are taken at all, not even those of the
    // earlier object.
    QTest::addRow("repeated, the last not an object")
        << QByteArray(R"({"seasons": [], "episodes": {"3": [], "1": []}, "episodes": []})") << QStringList{};
}

void EpisodsTest::seasonOrderOfOddReplies()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, seasons);
    const DetailsReply reply = details(body);
    QCOMPARE(reply.episodeKeys, seasons);
    // An empty key list ends the row here, so the array case never reaches buildEpisods.
    if (seasons.isEmpty())
        return;
    const BuiltEpisods built = buildEpisods(show(), reply, {}, u"Season"_s);
    QStringList numbers;
    for (const SeasonModel &season : built.seasons)
        numbers << season.number;
    QCOMPARE(numbers, seasons);
}

// Favorites and watched hold "series-episode" ids, so "7-11" of another series marks nothing.
// Continue entries are "series:episode-position", so "77:1-0.90" gives no progress to episode 11,
// while "77:11-0.30" gives it 0.3.
void EpisodsTest::episodeTitlesImagesAndMarks()
{
    EpisodHistory history;
    history.favorites = {u"77-11"_s};
    history.watched = {u"77-12"_s, u"7-11"_s};
    history.continueList = {u"77:11-0.30"_s, u"77:1-0.90"_s};
    const BuiltEpisods built = buildEpisods(show(), details(showDetails), history, u"Season"_s);

    const EpisodModel &first = *built.episods.at(0);
    // An empty title becomes the series title, a dash and episode_num: "Show" and 1 give "Show-1".
    QCOMPARE(first.title(), u"Show-1"_s);
    QCOMPARE(first.seriesId(), u"77"_s);
    QCOMPARE(first.icon(), u"http://c/poster.jpg"_s); // numeric "season" names no season: the poster
    QCOMPARE(first.extension(), u"mkv"_s);
    QCOMPARE(first.season(), u"2"_s);

    const EpisodModel &fourth = *built.episods.at(1);
    QCOMPARE(fourth.title(), u"Show-4"_s);
    QCOMPARE(fourth.icon(), u"http://c/s1.jpg"_s); // no image: the cover of its season
    QVERIFY(fourth.liked);
    QVERIFY(!fourth.watched);
    QCOMPARE(fourth.progress, 0.3);
    // Without container_extension the extension is "mp4".
    QCOMPARE(fourth.extension(), u"mp4"_s);

    const EpisodModel &finale = *built.episods.at(2);
    QCOMPARE(finale.title(), u"Finale"_s);
    QCOMPARE(finale.icon(), u"http://e/12.jpg"_s);
    QVERIFY(finale.watched);
    // With no continue entry the progress is zero.
    QCOMPARE(finale.progress, 0.0);
}

// Bodies that parse but that buildEpisods must refuse by throwing: a missing key, a wrong JSON
// type, or a season key that is not a number.
void EpisodsTest::malformedDetails_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("empty") << QByteArray("{}");
    QTest::addRow("no seasons") << QByteArray(R"({"episodes": {"1": []}})");
    QTest::addRow("episodes not an object") << QByteArray(R"({"seasons": [], "episodes": []})");
    QTest::addRow("episode without info")
        << QByteArray(R"({"seasons": [], "episodes": {"1": [{"id": "1"}]}})");
    QTest::addRow("season key not a number") << QByteArray(R"({"seasons": [], "episodes": {"x": []}})");
    QTest::addRow("numeric episode id")
        << QByteArray(R"({"seasons": [], "episodes": {"1": [{"id": 1, "info": {}}]}})");
}

void EpisodsTest::malformedDetails()
{
    QFETCH(QByteArray, body);
    QVERIFY_THROWS_EXCEPTION(std::exception, buildEpisods(show(), details(body), {}, u"Season"_s));
}

// Equality takes in the status and the episodes, but not the two selection indexes. Putting a copy
// of the same episode in a new shared pointer is enough to make the states unequal. toString shows
// the status.
void EpisodsTest::stateEquality()
{
    EpisodsState a;
    a.episods = {std::make_shared<EpisodModel>()};
    EpisodsState b = a;
    b.selectedSeasonIndex = 3;
    b.selectedEpisodIndex = 2;
    QCOMPARE(a, b); // the indexes take no part
    b.episods = {std::make_shared<EpisodModel>(*a.episods.first())};
    QVERIFY(!(a == b));
    QVERIFY(!(a == a.copyWith(EpisodsProcessStatus::LOADED)));
    QCOMPARE(a.toString(), u"state is {EpisodsProcessStatus.INIT}"_s);
}

// A favorite already stored under "favorite-episods" marks the built episodes: "77-12" likes the
// third one, Finale. Because the spy is attached before the load, it sees exactly LOADING and then
// LOADED.
void EpisodsTest::loadXtreamSeries()
{
    Fixture fixture;
    fixture.storage().saveStringData(u"favorite-episods"_s, u"77-12"_s);
    QSignalSpy spy(&fixture.bloc(), &EpisodsBloc::stateChanged);
    fixture.load(showDetails, u"LOADED"_s);
    QCOMPARE(statuses(spy), (QStringList{"LOADING", "LOADED"}));
    QCOMPARE(fixture.bloc().state().seasons.size(), 2);
    QCOMPARE(fixture.bloc().state().episods.size(), 3);
    QVERIFY(fixture.bloc().state().episods.at(2)->liked);
}

// After a good load, an empty DetailsReply publishes LOADING and then FAILED, and the seasons and
// episodes of the first load are emptied.
void EpisodsTest::loadFailure()
{
    Fixture fixture;
    fixture.load(showDetails, u"LOADED"_s);
    QSignalSpy spy(&fixture.bloc(), &EpisodsBloc::stateChanged);
    fixture.bloc().loadEpisods(std::make_shared<ContentModel>(show()),
                               DetailsReply{}); // the details request failed
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"LOADING", "FAILED"}), patience);
    QVERIFY(fixture.bloc().state().seasons.isEmpty());
    QVERIFY(fixture.bloc().state().episods.isEmpty());
}

// With an M3U playlist selected, the bloc takes seasons and episodes from the content model itself
// and ignores the details reply.
void EpisodsTest::loadM3uSeries()
{
    Fixture fixture; // no login reply: the selected playlist is handled as M3U
    PlayListBloc &playlists = fixture.registry->get<PlayListBloc>();
    // Registers playlist "p1" with a get.php URL on the fake server; the list must be published
    // before it can be selected.
    playlists.updatePlayList({PlayListModel::fromJson(QJsonObject{
        {u"id"_s, u"p1"_s}, {u"url"_s, fixture.server.baseUrl() + u"/get.php?username=u&password=p"_s}})});
    QTRY_VERIFY_WITH_TIMEOUT(playlists.state().playlists.has_value(), patience);
    // select is a coroutine, and waitFor runs the event loop until it finishes.
    QCoro::waitFor(fixture.registry->get<PlaylistRepository>().select(u"p1"_s, false));
    QVERIFY(fixture.registry->get<PlaylistRepository>().isM3u());

    auto series = std::make_shared<ContentModel>(show());
    series->seasons = {SeasonModel::fromM3u(u"Season 1"_s, u"1"_s)};
    series->episods = {std::make_shared<EpisodModel>()};
    fixture.bloc().loadEpisods(series, details(showDetails)); // the details are not used
    QTRY_COMPARE_WITH_TIMEOUT(toString(fixture.bloc().state().status), toString(EpisodsProcessStatus::LOADED),
                              patience);
    // The shared pointers compare equal, so the bloc holds the model's own episodes.
    QCOMPARE(fixture.bloc().state().episods, series->episods);
    QCOMPARE(fixture.bloc().state().seasons.size(), 1);

    fixture.bloc().loadEpisods(std::make_shared<ContentModel>(show()), DetailsReply{}); // even when empty
    QTRY_COMPARE_WITH_TIMEOUT(toString(fixture.bloc().state().status), toString(EpisodsProcessStatus::LOADED),
                              patience);
    QVERIFY(fixture.bloc().state().episods.isEmpty());
}

// selectEpisod ignores a request for the season that is already selected and a negative episode
// index. The 50 ms wait gives any stray emission time to arrive before the count is checked.
void EpisodsTest::selectEpisod()
{
    Fixture fixture;
    fixture.load(showDetails, u"LOADED"_s);
    QSignalSpy spy(&fixture.bloc(), &EpisodsBloc::stateChanged);
    fixture.bloc().selectEpisod(true, 0); // the selected season: nothing
    fixture.bloc().selectEpisod(false, -1);
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);

    // Choosing episode 2 publishes SELECTED_EPISOD and then SELECTED_SEASON.
    fixture.bloc().selectEpisod(false, 2);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"SELECTED_EPISOD", "SELECTED_SEASON"}), patience);
    QCOMPARE(fixture.bloc().state().selectedEpisodIndex, 2);
    // Choosing season 1 adds two more states and resets the episode index to -1.
    fixture.bloc().selectEpisod(true, 1);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 4, patience);
    QCOMPARE(fixture.bloc().state().selectedSeasonIndex, 1);
    QCOMPARE(fixture.bloc().state().selectedEpisodIndex, -1);

    // clear takes effect at once: the state is back to INIT with season 0 and no episodes, without
    // any wait.
    fixture.bloc().clear();
    QCOMPARE(toString(fixture.bloc().state().status), toString(EpisodsProcessStatus::INIT));
    QCOMPARE(fixture.bloc().state().selectedSeasonIndex, 0);
    QVERIFY(fixture.bloc().state().episods.isEmpty());
}

// watched("77-11") publishes WATCH and then WATCHED, marks the second episode and puts its id
// first in "watched-episods". The series id also goes first in "watched-series", and the content
// bloc emits at least once.
void EpisodsTest::watchedEpisod()
{
    Fixture fixture;
    fixture.load(showDetails, u"LOADED"_s);
    ContentBloc &contents = fixture.registry->get<ContentBloc>();
    QSignalSpy contentSpy(&contents, &ContentBloc::stateChanged);
    QSignalSpy spy(&fixture.bloc(), &EpisodsBloc::stateChanged);

    fixture.bloc().watched(u"77-11"_s);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"WATCH", "WATCHED"}), patience);
    QVERIFY(fixture.bloc().state().episods.at(1)->watched);
    QCOMPARE(fixture.storage().getStringData(u"watched-episods"_s).split(u',').first(), u"77-11"_s);
    // The first episode started marks the series as recently viewed.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.storage().getStringData(u"watched-series"_s).split(u',').first(),
                              u"77"_s, patience);
    const int contentEmissions = contentSpy.count();
    QVERIFY(contentEmissions >= 1);

    // Later episodes of the same series do not add it again.
    fixture.storage().saveStringData(u"watched-series"_s, QString());
    // With "watched-series" emptied, a second episode of the same series leaves it empty and the
    // content bloc silent.
    fixture.bloc().watched(u"77-12"_s);
    // Four states in all: the two from the first call and two more from this one.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 4, patience);
    QTest::qWait(50);
    QCOMPARE(contentSpy.count(), contentEmissions);
    QCOMPARE(fixture.storage().getStringData(u"watched-series"_s), QString());

    // An episode that is not held is stored but not mirrored.
    fixture.bloc().watched(u"77-99"_s);
    // An id that matches no held episode is still saved first in storage, but the bloc then stops
    // at WATCH with no WATCHED after it.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.storage().getStringData(u"watched-episods"_s).startsWith(u"77-99"_s),
                             patience);
    QTest::qWait(50);
    QCOMPARE(statuses(spy).last(), u"WATCH"_s);
}

// addToContinueEpisods takes "series:episode" and a fraction. The third episode gets progress 0.5,
// and the entry is stored first as the id, a dash and the value with two decimals.
void EpisodsTest::continueEpisods()
{
    Fixture fixture;
    fixture.load(showDetails, u"LOADED"_s);
    QSignalSpy spy(&fixture.bloc(), &EpisodsBloc::stateChanged);
    fixture.bloc().addToContinueEpisods(u"77:12"_s, 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"WATCH", "WATCHED"}), patience);
    QCOMPARE(fixture.bloc().state().episods.at(2)->progress, 0.5);
    QCOMPARE(fixture.storage().getStringData(u"continue-watch-episods"_s).split(u',').first(),
             u"77:12-0.50"_s);
}

QTEST_GUILESS_MAIN(EpisodsTest)
#include "tst_episods.moc"
