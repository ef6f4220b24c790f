/*
 * Tests how ContentBloc builds, changes and publishes its ContentState. The catalogue comes from
 * an M3U playlist or an Xtream-style API served on loopback, and the tests also cover selection,
 * likes, watched marks, continue-watching progress, the program guide and clearing. Most tests
 * build a Fixture, which starts a fake server and opens storage box "p1", then record stateChanged
 * with a QSignalSpy and compare the status names published. The last test runs two NamedServer
 * instances and holds the older server's reply behind a ReplyGate until a newer load has finished.
 * It then checks where the older result was cached and that nothing was published over the newer
 * catalogue.
 */
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "support/fake_xtream_server.h"
#include "support/loopback_server.h"
#include "support/published_statuses.h"
#include "support/reply_gate.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Timeout in milliseconds for every QTRY wait, because loads go through HTTP and worker threads
// before the state settles.
constexpr int patience = 15000;

// Three entries, one each under the /live/, /movie/ and /series/ paths; loadFromM3u expects them
// to yield one channel, one movie and one series holding one episode.
const QByteArray m3uText = "#EXTM3U\n"
                           "#EXTINF:-1 tvg-name=\"News One\" tvg-logo=\"\" group-title=\"News\",x\n"
                           "http://127.0.0.1/live/u/p/1.ts\n"
                           "#EXTINF:-1 tvg-name=\"A Film\" tvg-logo=\"\" group-title=\"Films\",x\n"
                           "http://127.0.0.1/movie/u/p/2.mp4\n"
                           "#EXTINF:-1 tvg-name=\"Show S01 E01\" tvg-logo=\"\" group-title=\"Shows\",x\n"
                           "http://127.0.0.1/series/u/p/3.mkv\n";

// Gives the published status names in emission order, so a test can compare the whole sequence at
// once, e.g. {"LOADING", "LOADED"}.
QStringList statuses(const QSignalSpy &spy)
{
    return publishedStatuses<ContentState>(spy);
}

// A content holder with the catalogue of a small M3U playlist loaded.
struct Fixture
{
    FakeXtreamServer server;
    // Held by pointer so it can be built only after the server has started and can report its base
    // URL; as the later member it is also destroyed before the server.
    std::unique_ptr<TestRegistry> registry;

    // With load false the bloc stays in its initial state; otherwise construction blocks until the
    // catalogue is LOADED, so tests start from the three-entry catalogue.
    explicit Fixture(bool load = true)
    {
        server.setM3u(m3uText);
        server.start();
        registry = std::make_unique<TestRegistry>(server.serviceBaseUrl());
        // Opens the box of playlist "p1"; tests that switch to "p2" later switch back to read this
        // box again.
        registry->openBoxes(u"p1"_s);
        if (load) {
            bloc().loadContents(m3uUrl());
            QTRY_VERIFY_WITH_TIMEOUT(bloc().state().status == ContentProcessStatus::LOADED, patience);
        }
    }

    // Xtream-style get.php address with the credentials u and p on the fake server.
    QString m3uUrl() const { return server.baseUrl() + u"/get.php?username=u&password=p"_s; }
    ContentBloc &bloc() { return registry->get<ContentBloc>(); }
    StorageRepository &storage() { return registry->get<StorageRepository>(); }
    // Returns a reference to the state the bloc holds; a test that needs a snapshot copies it, as
    // likedContent does with before.
    const ContentState &state() { return bloc().state(); }
};

} // namespace

// QtTest runs each private slot as a test, feeding each *_data slot's rows to the slot of the same
// name.
class ContentStateTest : public QObject
{
    Q_OBJECT

private slots:
    void equalityIsByIdentity();
    void loadFromM3u();
    void loadWithFailedDownload();
    void selectChannel();
    void likedContent_data();
    void likedContent();
    void watchedContent();
    void continueMovies();
    void programs();
    void clearSearchAndClear();
    void clearLocalContent();
    void clearLocalContentReportsABoxItCannotClear();
    void emissionsUseTheStateHeldAtTheTime();
    void noticesNameWhatChanged();
    void channelByIdFollowsTheLoadedList();
    void supersededLoadIsDropped_data();
    void supersededLoadIsDropped();
};

// Checks that ContentState equality compares record pointers and statuses, ignores the program
// guide, and that the bloc publishes no state equal to the one it holds.
void ContentStateTest::equalityIsByIdentity()
{
    auto movie = std::make_shared<ContentModel>(ContentModel::Texts{.id = u"1"_s});
    ContentState a;
    a.movies = {movie};
    ContentState b = a;
    QCOMPARE(a, b);
    b.programs = ProgramList{};
    b.selectedProgramIndex = 4; // the guide takes no part
    QCOMPARE(a, b);
    // A copied ContentModel holds the same values but sits behind a new shared_ptr, so the two
    // states differ.
    b.movies = {std::make_shared<ContentModel>(*movie)}; // same values, another record
    QVERIFY(!(a == b));
    QVERIFY(!(a == a.copyWith(ContentProcessStatus::INIT, {.selectedChannelIndex = 3})));
    QVERIFY(!(a == a.copyWith(ContentProcessStatus::LOADED)));
    // copyWith changes the status but keeps the same record pointers.
    QCOMPARE(a.copyWith(ContentProcessStatus::LOADED).movies, a.movies);
    QCOMPARE(a.copyWith(ContentProcessStatus::LOADED).toString(),
             u"state is {ContentProcessStatus.LOADED}"_s);

    // A state equal to the held one is not published.
    Fixture fixture(false);
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().clear(); // INIT with empty lists: what it holds already
    // Both calls name indexes the fresh state already holds, so each would produce a state equal
    // to the current one.
    fixture.bloc().selectChannel(false, 0);
    fixture.bloc().selectChannel(true, 0);
    // Gives any queued emission time to arrive before asserting that none came.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
}

// A load publishes exactly LOADING then LOADED, sorts entries by their URL path, and puts the
// continue-watching category first among movie categories.
void ContentStateTest::loadFromM3u()
{
    Fixture fixture(false);
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().loadContents(fixture.m3uUrl());
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"LOADING", "LOADED"}), patience);
    const ContentState &state = fixture.state();
    QCOMPARE(state.channels.size(), 1);
    QCOMPARE(state.movies.size(), 1);
    QCOMPARE(state.series.size(), 1);
    QCOMPARE(state.series.first()->episods.size(), 1);
    QCOMPARE(state.movieCategories.first().id, u"continue-watching"_s);
    QCOMPARE(state.selectedChannelIndex, 0);
}

// The server answers 404 and no cached text is left, yet the load still ends in LOADED with all
// six lists empty rather than in a failure status.
void ContentStateTest::loadWithFailedDownload()
{
    Fixture fixture;
    fixture.server.setM3u(QByteArray()); // nothing served any more
    fixture.server.setAction(u"#m3u"_s, "gone", 404);
    // Empties the text cached by the Fixture's load, so the load cannot fall back to the earlier
    // download.
    fixture.storage().saveStringData(u"saved-m3u-data"_s, QString()); // as after a reload
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().loadContents(fixture.m3uUrl());
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"LOADING", "LOADED"}), patience);
    const ContentState &state = fixture.state();
    QVERIFY(state.movies.isEmpty() && state.series.isEmpty() && state.channels.isEmpty());
    QVERIFY(state.movieCategories.isEmpty() && state.seriesCategories.isEmpty() &&
            state.channelCategories.isEmpty());
}

// Selection is synchronous, so the state is checked right after each call without waiting.
void ContentStateTest::selectChannel()
{
    Fixture fixture(false);
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().selectChannel(true, 0); // already selected: nothing
    QCOMPARE(spy.count(), 0);
    fixture.bloc().selectChannel(false, 2);
    QCOMPARE(toString(fixture.state().status), toString(ContentProcessStatus::SELECTED_CONTENT));
    QCOMPARE(fixture.state().selectedChannelIndex, 2);
    fixture.bloc().selectChannel(true, 3);
    // Choosing a category resets the channel index to -1.
    QCOMPARE(toString(fixture.state().status), toString(ContentProcessStatus::SELECTED_CATEGORY));
    QCOMPARE(fixture.state().selectedChannelCategoryIndex, 3);
    QCOMPARE(fixture.state().selectedChannelIndex, -1);
    // -1 is what the category selection left, so this is a no-op and the count stays at two.
    fixture.bloc().selectChannel(false, -1);
    QCOMPARE(spy.count(), 2);
}

void ContentStateTest::likedContent_data()
{
    QTest::addColumn<int>("type");
    // An empty id is replaced in likedContent by the id of the first record in the list of that
    // row's type.
    QTest::addColumn<QString>("id"); // "" for the first record of the type's list
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("finalStatus");
    QTest::addRow("movie") << int(ContentsType::movie) << ""
                           << "favorite-movies"
                           << "LIKED";
    QTest::addRow("series") << int(ContentsType::series) << ""
                            << "favorite-series"
                            << "LIKED";
    QTest::addRow("channel") << int(ContentsType::channel) << ""
                             << "favorite-channels"
                             << "LIKED";
    // The episode is not a record of the top-level lists, so only LIKE is published; the same
    // holds for the unknown movie id below.
    QTest::addRow("episode") << int(ContentsType::episod) << "Show-2"
                             << "favorite-episods"
                             << "LIKE";
    QTest::addRow("movie not in the list") << int(ContentsType::movie) << "404"
                                           << "favorite-movies"
                                           << "LIKE";
}

void ContentStateTest::likedContent()
{
    QFETCH(int, type);
    QFETCH(QString, id);
    QFETCH(QString, key);
    QFETCH(QString, finalStatus);
    Fixture fixture;
    const ContentState before = fixture.state();
    const ContentsType kind = ContentsType(type);
    // Resolves the empty id column, taking the first movie, series or channel according to the
    // row's type.
    if (id.isEmpty())
        id = kind == ContentsType::movie    ? before.movies.first()->id()
             : kind == ContentsType::series ? before.series.first()->id()
                                            : before.channels.first()->id();

    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().liked(kind, id, true);
    // The id must appear in the comma-separated list stored under the row's key, even for rows
    // that mark no record.
    QTRY_COMPARE_WITH_TIMEOUT(fixture.storage().getStringData(key).split(u',').contains(id), true, patience);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy).last(), finalStatus, patience);
    // Lets a late extra emission arrive before the full sequence is compared.
    QTest::qWait(50);
    QCOMPARE(statuses(spy).join(u' '), finalStatus == "LIKED"_L1 ? u"LIKE LIKED"_s : u"LIKE"_s);

    const ContentState &after = fixture.state();
    // The "404" row also uses the movie type but ends in LIKE, so the first movie must stay
    // unliked.
    QCOMPARE(after.movies.first()->liked, kind == ContentsType::movie && finalStatus == "LIKED"_L1);
    QCOMPARE(after.series.first()->liked, kind == ContentsType::series);
    QCOMPARE(after.channels.first()->liked, kind == ContentsType::channel);
    // The same records stay in place; only the flag changed.
    QCOMPARE(after.movies, before.movies);
    QCOMPARE(after.series, before.series);
}

// Marking a channel as watched publishes WATCH then WATCHED, sets the flag on its record and
// stores the id as the first entry of watched-channels.
void ContentStateTest::watchedContent()
{
    Fixture fixture;
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    const QString channelId = fixture.state().channels.first()->id();
    fixture.bloc().watched(ContentsType::channel, channelId);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"WATCH", "WATCHED"}), patience);
    QVERIFY(fixture.state().channels.first()->watched);
    QCOMPARE(fixture.storage().getStringData(u"watched-channels"_s).split(u',').first(), channelId);

    // An episode is stored and the catalogue lists come back unchanged.
    spy.clear();
    fixture.bloc().watched(ContentsType::episod, u"Show-2"_s);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"WATCH", "WATCHED"}), patience);
    QVERIFY(fixture.storage().getStringData(u"watched-episods"_s).contains(u"Show-2"_s));
    // Storing the episode mark leaves the movie records unmarked.
    QVERIFY(!fixture.state().movies.first()->watched);
}

void ContentStateTest::continueMovies()
{
    Fixture fixture;
    const QString movieId = fixture.state().movies.first()->id();
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().addToContinueMovies(movieId, 0.42);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"WATCH", "WATCHED"}), patience);
    QCOMPARE(fixture.state().movies.first()->progress, 0.42);
    QCOMPARE(fixture.storage().getStringData(u"continue-watch-movies"_s).split(u',').first(),
             movieId + u"-0.42"_s);

    spy.clear();
    fixture.bloc().addToContinueMovies(u"404"_s, 0.5);
    // startsWith shows the newest entry is put first in the stored list.
    QTRY_COMPARE_WITH_TIMEOUT(
        fixture.storage().getStringData(u"continue-watch-movies"_s).startsWith(u"404-0.50"_s), true,
        patience);
    QTest::qWait(50);
    // An id that is not in the movie list is still stored, but only WATCH is published.
    QCOMPARE(statuses(spy), QStringList{u"WATCH"_s});
}

// Program calls publish synchronously: selectProgram(3) gives SELECT_PROGRAM then
// SELECTED_PROGRAM, and updatePrograms then resets the selected index to -1.
void ContentStateTest::programs()
{
    Fixture fixture(false);
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    ProgramModel program;
    program.id = u"1"_s;
    fixture.bloc().selectProgram(3);
    fixture.bloc().updatePrograms({program, program});
    QCOMPARE(statuses(spy),
             (QStringList{"SELECT_PROGRAM", "SELECTED_PROGRAM", "UPDATE_PROGRAMS", "UPDATED_PROGRAMS"}));
    QCOMPARE(fixture.state().programs->size(), 2);
    // The earlier selection of 3 does not survive a new guide.
    QCOMPARE(fixture.state().selectedProgramIndex, -1);
    fixture.bloc().selectProgram(1);
    QCOMPARE(fixture.state().selectedProgramIndex, 1);
    QCOMPARE(toString(fixture.state().status), toString(ContentProcessStatus::SELECTED_PROGRAM));
}

// clearSearch completes asynchronously and returns both channel indexes to 0; clear is synchronous
// and empties every list while keeping the indexes.
void ContentStateTest::clearSearchAndClear()
{
    Fixture fixture;
    fixture.bloc().selectChannel(true, 2);
    fixture.bloc().selectChannel(false, 5);
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().clearSearch();
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"SEARCH", "SEARCHED"}), patience);
    QCOMPARE(fixture.state().selectedChannelCategoryIndex, 0);
    QCOMPARE(fixture.state().selectedChannelIndex, 0);

    fixture.bloc().selectChannel(true, 1);
    fixture.bloc().clear();
    QCOMPARE(toString(fixture.state().status), toString(ContentProcessStatus::INIT));
    QVERIFY(fixture.state().movies.isEmpty() && fixture.state().channels.isEmpty() &&
            fixture.state().seriesCategories.isEmpty());
    QCOMPARE(fixture.state().selectedChannelCategoryIndex, 1); // indexes keep their values
}

// Sets marks on the loaded records and stores data in the boxes of p1 and p2 and in core data.
// clearLocalContent must reset the marks in place and empty all of that storage, including the
// cached playlist text. It reports no failures.
void ContentStateTest::clearLocalContent()
{
    Fixture fixture;
    PlayListBloc &playlists = fixture.registry->get<PlayListBloc>();
    playlists.updatePlayList(
        {PlayListModel::fromJson(QJsonObject{{u"id"_s, u"p1"_s}, {u"url"_s, u"http://h"_s}}),
         PlayListModel::fromJson(QJsonObject{{u"id"_s, u"p2"_s}, {u"url"_s, u"http://h"_s}})});
    QTRY_VERIFY_WITH_TIMEOUT(playlists.state().playlists.has_value(), patience);
    ContentState loaded = fixture.state();
    // loaded is a copy, but its lists hold the same shared records as the bloc, so these flags are
    // set on the bloc's own records.
    loaded.movies.first()->liked = true;
    loaded.movies.first()->progress = 0.5;
    loaded.channels.first()->watched = true;
    fixture.storage().saveStringData(u"favorite-movies"_s, loaded.movies.first()->id());
    fixture.storage().saveCoreData(u"device-key"_s, u"k"_s);
    // Makes p2 the active box, so the write of watched-movies lands in p2's box.
    QCoro::waitFor(fixture.storage().initDataStroage(u"p2"_s));
    fixture.storage().saveStringData(u"watched-movies"_s, u"9"_s);

    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    QSignalSpy cleared(&fixture.bloc(), &ContentBloc::localContentCleared);
    fixture.bloc().clearLocalContent();
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"CLEAR", "CLEARED"}), patience);
    QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 1, patience);
    // The signal's first argument lists the boxes that could not be cleared; here there are none.
    QCOMPARE(cleared.at(0).at(0).toStringList(), QStringList{});
    QVERIFY(!fixture.state().movies.first()->liked);
    QCOMPARE(fixture.state().movies.first()->progress, 0.0);
    QVERIFY(!fixture.state().channels.first()->watched);
    QCOMPARE(fixture.state().movies.size(), 1); // the items stay
    QCOMPARE(fixture.storage().getCoreData(u"device-key"_s), QString());
    QCOMPARE(fixture.storage().getStringData(u"watched-movies"_s), QString());
    // Switches back to p1 to check that its box was emptied too.
    QCoro::waitFor(fixture.storage().initDataStroage(u"p1"_s));
    QCOMPARE(fixture.storage().getStringData(u"favorite-movies"_s), QString());
    QCOMPARE(fixture.storage().getStringData(u"saved-m3u-data"_s), QString());
}

// One playlist id contains a slash. The test expects the clear to report exactly one failure
// naming that id, and still to clear everything else.
void ContentStateTest::clearLocalContentReportsABoxItCannotClear()
{
    Fixture fixture;
    PlayListBloc &playlists = fixture.registry->get<PlayListBloc>();
    // The service may name a playlist whose box cannot exist.
    playlists.updatePlayList(
        {PlayListModel::fromJson(QJsonObject{{u"id"_s, u"p/1"_s}, {u"url"_s, u"http://h"_s}}),
         PlayListModel::fromJson(QJsonObject{{u"id"_s, u"p2"_s}, {u"url"_s, u"http://h"_s}})});
    QTRY_VERIFY_WITH_TIMEOUT(playlists.state().playlists.has_value(), patience);
    // state() is a const reference, but the list holds pointers to non-const records, so the flag
    // can be set directly.
    fixture.state().movies.first()->liked = true;
    QCoro::waitFor(fixture.storage().initDataStroage(u"p2"_s));
    fixture.storage().saveStringData(u"watched-movies"_s, u"9"_s);

    QSignalSpy cleared(&fixture.bloc(), &ContentBloc::localContentCleared);
    fixture.bloc().clearLocalContent();
    QTRY_COMPARE_WITH_TIMEOUT(cleared.count(), 1, patience);
    const QStringList failures = cleared.at(0).at(0).toStringList();
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().contains(u"p/1"_s), qPrintable(failures.first()));
    // What could be cleared was.
    QCOMPARE(fixture.storage().getStringData(u"watched-movies"_s), QString());
    QVERIFY(!fixture.state().movies.first()->liked);
}

void ContentStateTest::emissionsUseTheStateHeldAtTheTime()
{
    // A like handled while the search reset waits: both complete, each from the state of its moment.
    Fixture fixture;
    fixture.bloc().selectChannel(false, 4);
    const QString movieId = fixture.state().movies.first()->id();
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    fixture.bloc().clearSearch();
    fixture.bloc().liked(ContentsType::movie, movieId, true);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"SEARCH", "LIKE", "LIKED", "SEARCHED"}), patience);
    // The third emission, LIKED, still carries channel index 4 because the search reset had not
    // yet been applied when it was built.
    QCOMPARE(spy.at(2).at(0).value<ContentState>().selectedChannelIndex, 4);
    QCOMPARE(fixture.state().selectedChannelIndex, 0);
    QVERIFY(fixture.state().movies.first()->liked);
}

// channelByIdFollowsTheLoadedList expects the record pointer for a known id and null for an
// unknown or empty id. After a reload the same id must resolve to the new record.
void ContentStateTest::channelByIdFollowsTheLoadedList()
{
    Fixture fixture;
    const ChannelPtr first = fixture.state().channels.first();
    QCOMPARE(fixture.bloc().channelById(first->id()), first);
    QVERIFY(!fixture.bloc().channelById(u"no such id"_s));
    QVERIFY(!fixture.bloc().channelById(QString()));

    // A new load brings new records: the lookup finds them, not the old list's.
    fixture.bloc().loadContents(fixture.m3uUrl());
    // Status was already LOADED from the Fixture's load, so the wait also needs a new first record
    // to know the reload has finished.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.state().status == ContentProcessStatus::LOADED &&
                                 fixture.state().channels.first() != first,
                             patience);
    const ChannelPtr reloaded = fixture.bloc().channelById(first->id());
    QVERIFY(reloaded);
    QCOMPARE(reloaded, fixture.state().channels.first());
}

// Each stateChanged also carries a ContentNotice. replaced is a bit mask with one bit per list, so
// all six lists give 63, which is binary 111111. markedRows holds the record's positions in the
// list named by markedType.
void ContentStateTest::noticesNameWhatChanged()
{
    Fixture fixture(false);
    QSignalSpy spy(&fixture.bloc(), &ContentBloc::stateChanged);
    // The notice is the second argument of the signal at index i.
    const auto notice = [&](int i) { return spy.at(i).at(1).value<ContentNotice>(); };

    // A load replaces all six lists (the emptied ones of LOADING were empty already).
    fixture.bloc().loadContents(fixture.m3uUrl());
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy), (QStringList{"LOADING", "LOADED"}), patience);
    QCOMPARE(notice(0).replaced, quint8(0));
    QCOMPARE(notice(1).replaced, quint8(63));
    QVERIFY(notice(1).markedRows.isEmpty());

    // A like names the record's position in its list and replaces no list.
    const QString channelId = fixture.state().channels.first()->id();
    fixture.bloc().liked(ContentsType::channel, channelId, true);
    // LIKE and LIKED add two emissions, so the LIKED notice is at index 3.
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy).size(), 4, patience);
    QCOMPARE(notice(3).replaced, quint8(0));
    QCOMPARE(notice(3).markedType, ContentsType::channel);
    QCOMPARE(notice(3).markedRows, QList<int>{0});

    // A second like of the same record is found again without a new list.
    fixture.bloc().liked(ContentsType::channel, channelId, false);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy).size(), 6, patience);
    QCOMPARE(notice(5).markedRows, QList<int>{0});
    QVERIFY(!fixture.state().channels.first()->liked);

    const QString movieId = fixture.state().movies.first()->id();
    fixture.bloc().addToContinueMovies(movieId, 0.25);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy).size(), 8, patience);
    QCOMPARE(notice(7).markedType, ContentsType::movie);
    QCOMPARE(notice(7).markedRows, QList<int>{0});

    // Clearing marks on every record sets allMarksChanged rather than listing rows.
    fixture.bloc().clearLocalContent();
    QTRY_COMPARE_WITH_TIMEOUT(statuses(spy).size(), 10, patience);
    QVERIFY(notice(9).allMarksChanged);
    QCOMPARE(notice(9).replaced, quint8(0));

    // Emptying the catalogue replaces the non-empty lists.
    fixture.bloc().clear();
    // clear publishes synchronously, so its one emission is counted without waiting.
    QCOMPARE(statuses(spy).size(), 11);
    QCOMPARE(notice(10).replaced, quint8(63));
}

namespace {

// An M3U host and Xtream Codes server whose replies name it; one address can be held back.
class NamedServer
{
public:
    // Each reply names the server, through the M3U entry title or the Xtream stream and category
    // names, so a test can tell which server fed the catalogue. heldAction names the request whose
    // handler blocks on the gate.
    NamedServer(const QByteArray &name, const std::string &heldAction = {}) : m_name(name)
    {
        m_server.routes().Get(
            "/list.m3u", [this, heldAction](const httplib::Request &, httplib::Response &response) {
                // Requests are counted before any wait, so a held request is already counted while
                // it blocks.
                record("m3u");
                if (heldAction == "m3u")
                    m_gate.wait();
                const QByteArray text = "#EXTM3U\n#EXTINF:-1 tvg-name=\"" + m_name + "\" group-title=\"G\"," +
                                        m_name + "\nhttp://127.0.0.1/live/1.ts\n";
                response.set_content(text.toStdString(), "text/plain");
            });
        m_server.routes().Get("/player_api.php", [this, heldAction](const httplib::Request &request,
                                                                    httplib::Response &response) {
            const std::string action = request.get_param_value("action");
            record(action);
            // The handler thread blocks here until the test opens the gate.
            if (!heldAction.empty() && action == heldAction)
                m_gate.wait();
            if (action.empty())
                response.set_content("{}", "application/json"); // no account: the login fails
            else if (action == "get_vod_streams")
                response.set_content(R"([{"stream_id":1,"category_id":"1","name":")" + m_name.toStdString() +
                                         "\"}]",
                                     "application/json");
            else
                response.set_content(R"([{"category_id":"1","category_name":")" + m_name.toStdString() +
                                         R"(","stream_id":2,"series_id":3}])",
                                     "application/json");
        });
        m_server.start();
    }

    // true gives the plain M3U route, false the Xtream-style get.php address.
    QString url(bool m3u) const
    {
        return m_server.baseUrl() + (m3u ? u"/list.m3u"_s : u"/get.php?username=u&password=p"_s);
    }
    // Gives 0 for an action never requested; the lock is needed because handlers record from
    // server threads.
    int count(const std::string &action) const
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_counts.find(action);
        return found == m_counts.end() ? 0 : found->second;
    }
    ReplyGate &gate() { return m_gate; }

private:
    void record(const std::string &action)
    {
        QMutexLocker lock(&m_mutex);
        ++m_counts[action];
    }

    QByteArray m_name;
    LoopbackServer m_server;
    ReplyGate m_gate; // after the server: opens before it stops
    mutable QMutex m_mutex;
    std::map<std::string, int> m_counts;
};

} // namespace

void ContentStateTest::supersededLoadIsDropped_data()
{
    QTest::addColumn<bool>("m3u");
    QTest::addRow("m3u") << true;
    QTest::addRow("xtream") << false;
}

// A load still running when another playlist is selected ends in its own playlist's box and
// with its own server, and publishes nothing over the newer catalogue.
void ContentStateTest::supersededLoadIsDropped()
{
    QFETCH(bool, m3u);
    // The older server holds either the M3U download or the movie-category request, according to
    // the row.
    NamedServer older("Older", m3u ? "m3u" : "get_vod_categories");
    NamedServer newer("Newer");
    TestRegistry registry;
    StorageRepository &storage = registry.openBoxes(u"p1"_s);
    PlaylistRepository &playlists = registry.get<PlaylistRepository>();
    ContentBloc &bloc = registry.get<ContentBloc>();
    // What the held request caches.
    const QString cacheKey = m3u ? u"saved-m3u-data"_s : u"saved-movie-categories"_s;
    const auto titleOf = [&](const ContentState &state) {
        return m3u ? (state.channels.isEmpty() ? QString() : state.channels.first()->title())
                   : (state.movies.isEmpty() ? QString() : state.movies.first()->title());
    };

    // Each load follows a checkIsXtreme call with its own server's URL; the Xtream loads pass no
    // URL of their own.
    QCoro::waitFor(playlists.checkIsXtreme(older.url(m3u)));
    bloc.loadContents(m3u ? older.url(true) : QString());
    // Waits until the held request reaches the older server, so the older load is still running
    // when the newer one starts.
    QTRY_COMPARE_WITH_TIMEOUT(older.gate().arrived(), 1, patience);

    // Switches the active box to p2 before the newer load, as when another playlist is selected.
    QCoro::waitFor(storage.initDataStroage(u"p2"_s));
    QCoro::waitFor(playlists.checkIsXtreme(newer.url(m3u)));
    bloc.loadContents(m3u ? newer.url(true) : QString());
    QTRY_COMPARE_WITH_TIMEOUT(toString(bloc.state().status), toString(ContentProcessStatus::LOADED),
                              patience);
    QCOMPARE(titleOf(bloc.state()), u"Newer"_s);

    QSignalSpy spy(&bloc, &ContentBloc::stateChanged);
    older.gate().open();
    // The older load's reply is cached in its own box; then the load stops.
    const std::shared_ptr<Box> olderBox = storage.store().find(StorageRepository::setBoxName(u"p1"_s));
    QVERIFY(olderBox);
    // The older reply must be cached in p1's box, not in the active one.
    QTRY_VERIFY_WITH_TIMEOUT(olderBox->value(cacheKey).contains("Older"_L1), patience);
    // Let its last worker finish and its continuation run.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(titleOf(bloc.state()), u"Newer"_s);
    // The active box keeps the newer server's cached data and none of the older one's.
    QVERIFY(storage.getStringData(cacheKey).contains("Newer"_L1));
    QVERIFY(!storage.getStringData(cacheKey).contains("Older"_L1));
    // In the Xtream case the older load stops before it asks for series categories, while the
    // newer load requested each category list once.
    if (!m3u) {
        QCOMPARE(older.count("get_series_categories"), 0);
        QCOMPARE(newer.count("get_vod_categories"), 1);
        QCOMPARE(newer.count("get_series_categories"), 1);
    }
}

// Runs the tests without a GUI application; the moc include is needed because Q_OBJECT is used in
// this .cpp.
QTEST_GUILESS_MAIN(ContentStateTest)
#include "tst_content_state.moc"
