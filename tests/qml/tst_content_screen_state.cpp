/*
 * Tests the content browser state (categories, grid, search, order, keys) and the detail screen
 * state against fixed JSON replies from a FakeXtreamServer. initTestCase sets every reply, starts
 * the server, builds the registry on its URL, initialises storage, routes http address opens to a
 * catcher and selects an Xtream playlist. Screens are never shown: the tests watch the shell's
 * push, pop and dialog signals and report closes back through closeScreens. cleanup undoes locked
 * categories, favourites and caught URLs, since the blocs keep their state across tests. The last
 * two tests switch to an M3U list, and the final one skips unless that switch already happened, so
 * the slot order matters.
 */
#include "app/app_bootstrap.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "contents/content_detail_state.h"
#include "contents/content_screen_state.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "support/fake_xtream_server.h"
#include "support/published_statuses.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDesktopServices>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

// Declared before the JSON fixtures: moc stops reading at raw strings.
// Catches the desktop's address opener instead of a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every address opened through QDesktopServices for the http scheme, in order; cleared after
    // each test.
    QList<QUrl> urls;
public slots:
    // Slot name must match the "open" passed to setUrlHandler, which invokes it by name.
    void open(const QUrl &url) { urls << url; }
};

// The content browser's and the detail screen's states against a loopback Xtream Codes
// server (and an M3U list where that matters), with the real state holders and app shell.
class ContentScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Removes the handler so QDesktopServices no longer points at m_catcher once the test object
    // goes away.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"http"_s); }
    void cleanup();

    void lockedCategoryIsMissingButItsItemsStayUnderAll();
    void adultCategoryAsksForThePin_data();
    void adultCategoryAsksForThePin();
    void searchIsKeptAcrossCategories();
    void orders_data();
    void orders();
    void doubleClickOpensOneDetailScreen();
    void favouriteMadeInTheDetailShowsOnReturn();
    void returnFromTheDetailKeepsTheGrid_data();
    void returnFromTheDetailKeepsTheGrid();
    void onlyKeyboardMovesScroll_data();
    void onlyKeyboardMovesScroll();
    void gridKeys_data();
    void gridKeys();
    void tabSwitchesRegions();

    void detailsMapping_data();
    void detailsMapping();
    void movieButtonsByKeyboard_data();
    void movieButtonsByKeyboard();
    void watchRequestsThePlayerWithTheMovie();
    void trailerOpensTheWatchPage();
    void seasonSwitchAndEpisodeOpening();
    void leavingClearsOnlyASeriesEpisodes();

    void m3uDetailShowsTheListWithoutRequest();
    void m3uRecentSeriesListsStartedSeries();

private:
    QmlAppShell &shell() { return m_bootstrap->shell(); }
    ContentBloc &contents() { return m_fixture->get<ContentBloc>(); }
    EpisodsBloc &episods() { return m_fixture->get<EpisodsBloc>(); }
    StorageRepository &storage() { return m_fixture->get<StorageRepository>(); }
    // Selects the playlist with this address and waits for its catalogue.
    void selectPlaylist(const QString &id, const QString &url);
    // The shared item from the content bloc's current movie list, or null; tests compare these
    // pointers with the ones pushed to screens.
    ContentPtr movie(const QString &id) const;
    // Opens the detail state of an item and waits for its details.
    std::unique_ptr<ContentDetailState> openDetail(ContentsType kind, const ContentPtr &item);
    // The properties of the last push of `url`'s route.
    static QVariantMap lastPush(const QSignalSpy &pushes);
    // Ends every screen the shell thinks is open, as the stack would when they leave.
    void closeScreens(const QSignalSpy &pushes);

    // Started in initTestCase before the registry, which takes its service URL.
    FakeXtreamServer m_server;
    std::unique_ptr<TestRegistry> m_fixture;
    // Declared after m_fixture, so it is destroyed first.
    std::unique_ptr<AppBootstrap> m_bootstrap;
    UrlCatcher m_catcher;
};

namespace {

// Milliseconds to wait for each asynchronous state change.
constexpr int patience = 15000;

// Category 3 is the one the tests lock through storage, and category 2 is the one that must ask
// for a PIN.
const QByteArray vodCategories = R"([
  {"category_id": "1", "category_name": "Drama"},
  {"category_id": "2", "category_name": "Adult XXX"},
  {"category_id": "3", "category_name": "Hidden One"}
])";

// Ratings and added times chosen so that text and number orders differ.
const QByteArray vodStreams = R"([
  {"stream_id": 11, "name": "Berlin", "category_id": "1", "rating": "8.5", "added": "300", "container_extension": "mp4", "stream_icon": ""},
  {"stream_id": 12, "name": "alpha", "category_id": "1", "rating": "10", "added": "1000", "container_extension": "mkv", "stream_icon": ""},
  {"stream_id": 13, "name": "Crime Story", "category_id": "2", "rating": "", "added": "50", "container_extension": "mp4", "stream_icon": ""},
  {"stream_id": 14, "name": "Delta Story", "category_id": "3", "rating": "9", "added": "20", "container_extension": "mp4", "stream_icon": ""},
  {"stream_id": 15, "name": "echo story", "category_id": "1", "rating": "x", "added": "70", "container_extension": "mp4", "stream_icon": ""}
])";

// One series category and one series, whose list trailer "abc" the details later replace.
const QByteArray seriesCategories = R"([{"category_id": "5", "category_name": "Shows"}])";
const QByteArray seriesList = R"([
  {"series_id": 21, "name": "Show One", "category_id": "5", "rating": "7", "cover": "", "youtube_trailer": "abc"}
])";

// Season 2 listed first, as servers do; three episodes in season 1, two in season 2.
const QByteArray seriesInfo = R"({
  "seasons": [{"name": "First", "season_number": 1, "cover": ""}, {"name": "Second", "season_number": 2, "cover": ""}],
  "info": {"name": "Show One", "plot": "A plot.", "cover": "http://127.0.0.1:1/cover.png", "youtube_trailer": "",
           "director": "Dee", "cast": "Ann, Bob"},
  "episodes": {
    "1": [{"id": "101", "episode_num": 1, "title": "S1 E1", "season": 1, "container_extension": "mkv", "info": {}},
          {"id": "102", "episode_num": 2, "title": "S1 E2", "season": 1, "container_extension": "mkv", "info": {}},
          {"id": "103", "episode_num": 3, "title": "S1 E3", "season": 1, "container_extension": "mkv", "info": {}}],
    "2": [{"id": "201", "episode_num": 1, "title": "S2 E1", "season": 2, "container_extension": "mkv", "info": {}},
          {"id": "202", "episode_num": 2, "title": "S2 E2", "season": 2, "container_extension": "mkv", "info": {}}]
  }
})";

// The detail screen must take "description" over "plot" and read the big cover as backdrop.
const QByteArray movieInfo = R"({
  "info": {"description": "The whole story.", "plot": "unused", "youtube_trailer": "tr41l",
           "cover_big": "http://127.0.0.1:1/big.png", "releasedate": "2001-02-03", "duration": "01:40:00",
           "director": "Someone", "cast": "A, B"},
  "movie_data": {"stream_id": 11}
})";

// Ids of the model's rows, top to bottom, for comparing visible order.
QStringList rowIds(const ContentListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.idAt(row);
    return out;
}

} // namespace

void ContentScreenStateTest::initTestCase()
{
    // The unnamed action answers the login request.
    m_server.setAction(u""_s, FakeXtreamServer::loginReply("null", QDateTime::currentSecsSinceEpoch(),
                                                           u"2026-01-01 00:00:00"_s));
    m_server.setAction(u"get_vod_categories"_s, vodCategories);
    m_server.setAction(u"get_vod_streams"_s, vodStreams);
    m_server.setAction(u"get_series_categories"_s, seriesCategories);
    m_server.setAction(u"get_series"_s, seriesList);
    m_server.setAction(u"get_live_categories"_s, "[]");
    m_server.setAction(u"get_live_streams"_s, "[]");
    m_server.setAction(u"get_vod_info"_s, movieInfo);
    m_server.setAction(u"get_series_info"_s, seriesInfo);
    // One film in group Films and two series entries of one episode each, built from their
    // tvg-name.
    m_server.setM3u("#EXTM3U\n"
                    "#EXTINF:-1 tvg-name=\"List Film\" tvg-logo=\"\" group-title=\"Films\",List Film\n"
                    "http://127.0.0.1:1/movie/u/p/7.mp4\n"
                    "#EXTINF:-1 tvg-name=\"Serie S01 E01\" tvg-logo=\"\" group-title=\"Shows\",x\n"
                    "http://127.0.0.1:1/series/u/p/8.mkv\n"
                    "#EXTINF:-1 tvg-name=\"Other S01 E01\" tvg-logo=\"\" group-title=\"Shows\",x\n"
                    "http://127.0.0.1:1/series/u/p/9.mkv\n");
    m_server.start();
    // The registry reads the server's URL, so it is built only after start().
    m_fixture = std::make_unique<TestRegistry>(m_server.serviceBaseUrl());
    // The trailer address is this base plus the watch path, as trailerOpensTheWatchPage expects.
    m_fixture->settings().trailerSiteUrl = u"http://trailers.invalid/base/"_s;
    // Storage must be ready before the bootstrap and the first playlist selection.
    QCoro::waitFor(storage().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
    // Opens of http addresses now reach m_catcher::open instead of a browser.
    QDesktopServices::setUrlHandler(u"http"_s, &m_catcher, "open");
    selectPlaylist(u"x1"_s, m_server.baseUrl() + u"/get.php?username=u&password=p"_s);
}

void ContentScreenStateTest::cleanup()
{
    // Clears locked categories so each test starts with every category visible.
    storage().saveStringData(u"locked-channels"_s, QString());
    // Unlikes each movie still liked; liked() updates the state later, hence the wait below.
    for (const ContentPtr &item : contents().state().movies) {
        if (item->liked)
            contents().liked(ContentsType::movie, item->id(), false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(contents().state().movies.cbegin(),
                                          contents().state().movies.cend(),
                                          [](const ContentPtr &item) { return item->liked; }),
                             patience);
    m_catcher.urls.clear();
}

// Replaces any playlist with this id, so selecting it again adds no duplicate.
void ContentScreenStateTest::selectPlaylist(const QString &id, const QString &url)
{
    PlayListBloc &playlists = m_fixture->get<PlayListBloc>();
    PlayListModels list = playlists.state().playlists.value_or(PlayListModels{});
    list.removeIf([&](const PlayListModel &p) { return p.id == id; });
    list << PlayListModel::fromJson(QJsonObject{{u"id"_s, id}, {u"url"_s, url}});
    playlists.updatePlayList(list);
    // Waits until the bloc holds the new list before selecting from it.
    QTRY_COMPARE_WITH_TIMEOUT(playlists.state().playlists.value_or(PlayListModels{}).size(), list.size(),
                              patience);
    // The spy is created before select, so a LOADED status left from an earlier playlist is not
    // enough: a new state change must also arrive.
    QSignalSpy loaded(&contents(), &ContentBloc::stateChanged);
    QCoro::waitFor(m_fixture->get<PlaylistRepository>().select(id, false));
    QTRY_VERIFY_WITH_TIMEOUT(contents().state().status == ContentProcessStatus::LOADED && !loaded.isEmpty(),
                             patience);
}

ContentPtr ContentScreenStateTest::movie(const QString &id) const
{
    for (const ContentPtr &item : m_fixture->get<ContentBloc>().state().movies) {
        if (item->id() == id)
            return item;
    }
    return nullptr;
}

QVariantMap ContentScreenStateTest::lastPush(const QSignalSpy &pushes)
{
    // Argument 1 of pushRequested is the properties map; an empty map when nothing was pushed.
    return pushes.isEmpty() ? QVariantMap() : pushes.last().at(1).toMap();
}

// Argument 2 is the screen id. Every push recorded so far is closed again, including ones closed
// by an earlier call with the same spy.
void ContentScreenStateTest::closeScreens(const QSignalSpy &pushes)
{
    for (const auto &push : pushes)
        shell().screenClosed(push.at(2).toInt());
}

std::unique_ptr<ContentDetailState> ContentScreenStateTest::openDetail(ContentsType kind,
                                                                       const ContentPtr &item)
{
    auto detail = std::make_unique<ContentDetailState>();
    detail->start(kind, item);
    // The result of qWaitFor is not checked here; tests check the loaded fields themselves.
    QTest::qWaitFor([&detail] { return !detail->loading(); }, patience);
    return detail;
}

void ContentScreenStateTest::lockedCategoryIsMissingButItsItemsStayUnderAll()
{
    storage().saveStringData(u"locked-channels"_s, u"3"_s);
    ContentScreenState browser(ContentsType::movie);
    CategoryListModel &categories = *browser.categories();
    // The locked category is left out of the list, but its movie 14 is still shown under the first
    // row, "all".
    QCOMPARE(categories.rowOfId(u"3"_s), -1);
    QVERIFY(categories.rowOfId(u"1"_s) >= 0);
    // A new browser selects the first category.
    QCOMPARE(browser.selectedCategoryTitle(), categories.categoryAt(0).title);
    QVERIFY(rowIds(*browser.contents()).contains(u"14"_s));
}

void ContentScreenStateTest::adultCategoryAsksForThePin_data()
{
    QTest::addColumn<bool>("unlocked");
    QTest::addRow("cancelled or wrong PIN") << false;
    QTest::addRow("correct PIN") << true;
}

void ContentScreenStateTest::adultCategoryAsksForThePin()
{
    QFETCH(bool, unlocked);
    // A session in which no PIN was entered yet.
    m_fixture->get<ParentalLock>().relock();
    ContentScreenState browser(ContentsType::movie);
    const int drama = browser.categories()->rowOfId(u"1"_s);
    const int adult = browser.categories()->rowOfId(u"2"_s);
    browser.selectCategory(drama);
    // Drama holds movies 11, 12 and 15, in server order.
    QCOMPARE(rowIds(*browser.contents()), (QStringList{"11", "12", "15"}));

    QSignalSpy dialogs(&shell(), &QmlAppShell::dialogRequested);
    browser.selectCategory(adult);
    QCOMPARE(dialogs.count(), 1);
    // Arguments are the dialog id, its kind and its properties; the lock code passed is the
    // default 7391.
    QCOMPARE(dialogs.at(0).at(1).toString(), u"lock"_s);
    QCOMPARE(dialogs.at(0).at(2).toMap().value(u"lockCode"_s).toString(), u"7391"_s);
    // Nothing changes while the prompt is open.
    QCOMPARE(browser.selectedCategoryIndex(), drama);
    QCOMPARE(rowIds(*browser.contents()), (QStringList{"11", "12", "15"}));

    // A wrong PIN keeps the prompt open; it then ends cancelled, or with the correct PIN.
    shell().dialogFinished(dialogs.at(0).at(0).toInt(), unlocked);
    QCOMPARE(browser.selectedCategoryIndex(), unlocked ? adult : drama);
    const QStringList shown = unlocked ? QStringList{"13"} : QStringList{"11", "12", "15"};
    QCOMPARE(rowIds(*browser.contents()), shown);
    QCOMPARE(browser.selectedCategoryTitle(), unlocked ? u"Adult XXX"_s : u"Drama"_s);
}

// Search matches without case: "STORY" finds 13, 14 and 15 in all, then only 15 within Drama.
void ContentScreenStateTest::searchIsKeptAcrossCategories()
{
    ContentScreenState browser(ContentsType::movie);
    browser.setSearchText(u"STORY"_s);
    QCOMPARE(rowIds(*browser.contents()), (QStringList{"13", "14", "15"}));
    browser.selectCategory(browser.categories()->rowOfId(u"1"_s));
    QCOMPARE(browser.searchText(), u"STORY"_s);
    QCOMPARE(rowIds(*browser.contents()), QStringList{"15"});
}

// Order indexes 0-4 with their labels and the expected row ids.
void ContentScreenStateTest::orders_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("ids");
    QTest::addRow("default") << 0 << "Order Default" << QStringList{"11", "12", "13", "14", "15"};
    QTest::addRow("added, oldest first")
        << 1 << "Order by Added" << QStringList{"14", "13", "15", "11", "12"};
    QTest::addRow("A-Z") << 2 << "Order by A-Z" << QStringList{"12", "11", "13", "14", "15"};
    QTest::addRow("Z-A") << 3 << "Order by Z-A" << QStringList{"15", "14", "13", "11", "12"};
    // 10 before 9 before 8.5: numbers, not texts; "" and "x" count as 0.
    QTest::addRow("rating") << 4 << "Order by Rating" << QStringList{"12", "14", "11", "13", "15"};
}

void ContentScreenStateTest::orders()
{
    QFETCH(int, order);
    QFETCH(QString, label);
    QFETCH(QStringList, ids);
    ContentScreenState browser(ContentsType::movie);
    QCOMPARE(browser.orderLabels().size(), 5);
    QSignalSpy tops(&browser, &ContentScreenState::orderChanged);
    browser.chooseOrder(order);
    QCOMPARE(browser.orderIndex(), order);
    QCOMPARE(browser.orderLabel(), label);
    // Choosing an order clears the marked tile.
    QCOMPARE(browser.tileIndex(), -1);
    const QStringList shown = rowIds(*browser.contents());
    if (order == 1 || order == 4) {
        // Ties are left in no given order: only the unambiguous ones are compared.
        QCOMPARE(shown.mid(0, 3), ids.mid(0, 3));
        QCOMPARE(QSet<QString>(shown.cbegin() + 3, shown.cend()),
                 QSet<QString>(ids.cbegin() + 3, ids.cend()));
    } else {
        QCOMPARE(shown, ids);
    }
}

// Extra opens while a detail screen is open are ignored, so only the first openItem(1) pushes.
void ContentScreenStateTest::doubleClickOpensOneDetailScreen()
{
    ContentScreenState browser(ContentsType::movie);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    browser.openItem(1);
    browser.openItem(1);
    browser.openItem(2);
    QCOMPARE(pushes.count(), 1);
    QCOMPARE(pushes.at(0).at(0).toString(), QmlAppShell::screenUrl(QmlAppShell::Detail));
    const QVariantMap properties = lastPush(pushes);
    QCOMPARE(properties.value(u"kind"_s).toString(), u"movie"_s);
    // Row 1 in default order is movie 12; the pushed item is the same shared object.
    QCOMPARE(properties.value(u"item"_s).value<ContentPtr>(), movie(u"12"_s));
    // Navigation stays blocked until the shell reports the detail screen closed.
    QVERIFY(!browser.navigationAllowed());
    closeScreens(pushes);
    QVERIFY(browser.navigationAllowed());
    browser.openItem(2);
    QCOMPARE(pushes.count(), 2);
    closeScreens(pushes);
}

// Favourites start empty because cleanup unliked everything.
void ContentScreenStateTest::favouriteMadeInTheDetailShowsOnReturn()
{
    ContentScreenState browser(ContentsType::movie);
    browser.selectCategory(browser.categories()->rowOfId(u"favorites"_s));
    QCOMPARE(browser.contents()->rowCount(), 0);

    // From "all": open Berlin, like it in the detail screen, come back to "favorites".
    browser.selectCategory(0);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    // Row 0 of "all" is Berlin, movie 11.
    browser.openItem(0);
    QCOMPARE(pushes.count(), 1);
    auto detail = openDetail(ContentsType::movie, lastPush(pushes).value(u"item"_s).value<ContentPtr>());
    QCOMPARE(detail->favoriteLabel(), u"Add Favorite"_s);
    detail->toggleFavorite();
    // The label flips immediately, while the bloc's liked flag is set later.
    QCOMPARE(detail->favoriteLabel(), u"Remove Favorite"_s); // at once
    QTRY_VERIFY_WITH_TIMEOUT(movie(u"11"_s)->liked, patience);
    browser.selectCategory(browser.categories()->rowOfId(u"favorites"_s));
    QCOMPARE(rowIds(*browser.contents()), QStringList{"11"});

    // Unliked in the detail screen: gone from "favorites" on the return.
    browser.openItem(0);
    auto again = openDetail(ContentsType::movie, lastPush(pushes).value(u"item"_s).value<ContentPtr>());
    again->toggleFavorite();
    QTRY_VERIFY_WITH_TIMEOUT(!movie(u"11"_s)->liked, patience);
    QCOMPARE(browser.contents()->rowCount(), 1); // the filtered list changes at the refresh
    closeScreens(pushes);
    QCOMPARE(browser.contents()->rowCount(), 0);
}

void ContentScreenStateTest::returnFromTheDetailKeepsTheGrid_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("opened");
    QTest::addColumn<QString>("unliked");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("tile");
    QTest::addColumn<int>("removed");
    // 11, 12 and 15 are favourites here.
    QTest::addRow("nothing changed") << u"all"_s << 3 << QString()
                                     << QStringList{"11", "12", "13", "14", "15"} << 3 << 0;
    // Tile 2 is movie 15. When 12 goes, 15 moves to row 1 and the mark follows it.
    QTest::addRow("a favourite before the opened one unliked")
        << u"favorites"_s << 2 << u"12"_s << QStringList{"11", "15"} << 1 << 1;
    // The opened movie 12 itself goes; the mark stays at row 1, now movie 15.
    QTest::addRow("the opened favourite unliked")
        << u"favorites"_s << 1 << u"12"_s << QStringList{"11", "15"} << 1 << 1;
}

void ContentScreenStateTest::returnFromTheDetailKeepsTheGrid()
{
    QFETCH(QString, category);
    QFETCH(int, opened);
    QFETCH(QString, unliked);
    QFETCH(QStringList, ids);
    QFETCH(int, tile);
    QFETCH(int, removed);
    // Likes 11, 12 and 15 and waits, since liked() updates the state asynchronously.
    for (const char *id : {"11", "12", "15"})
        contents().liked(ContentsType::movie, QString::fromLatin1(id), true);
    QTRY_VERIFY_WITH_TIMEOUT(movie(u"11"_s)->liked && movie(u"12"_s)->liked && movie(u"15"_s)->liked, patience);
    ContentScreenState browser(ContentsType::movie);
    browser.selectCategory(browser.categories()->rowOfId(category));
    ContentListModel &grid = *browser.contents();
    // Checks that every signal the grid model sends is consistent, throughout the test.
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    browser.openItem(opened);
    QCOMPARE(browser.tileIndex(), opened);
    if (!unliked.isEmpty()) {
        contents().liked(ContentsType::movie, unliked, false);
        QTRY_VERIFY_WITH_TIMEOUT(!movie(unliked)->liked, patience);
    }
    QSignalSpy resets(&grid, &QAbstractItemModel::modelReset);
    QSignalSpy removals(&grid, &QAbstractItemModel::rowsRemoved);
    QSignalSpy shown(&browser, &ContentScreenState::tileShown);
    // The grid refreshes from the bloc when the detail screen closes.
    closeScreens(pushes);
    QVERIFY(browser.navigationAllowed());
    QCOMPARE(rowIds(grid), ids);
    // The rows that stay are kept in place, so the view keeps its position and its tile.
    QCOMPARE(resets.size(), 0);
    // Removed rows are announced one by one rather than by a reset.
    QCOMPARE(removals.size(), removed);
    QCOMPARE(browser.tileIndex(), tile);
    // No tileShown, so the view does not scroll to the marked tile.
    QCOMPARE(shown.size(), 0);
}

// Whether marking by keyboard scrolls the view (one shown signal) and marking by hover does not
// (none).
void ContentScreenStateTest::onlyKeyboardMovesScroll_data()
{
    QTest::addColumn<bool>("episodes");
    QTest::addColumn<bool>("byKeyboard");
    QTest::addColumn<int>("scrolls");
    QTest::addRow("grid, hover") << false << false << 0;
    QTest::addRow("grid, keyboard") << false << true << 1;
    QTest::addRow("episodes, hover") << true << false << 0;
    QTest::addRow("episodes, keyboard") << true << true << 1;
}

void ContentScreenStateTest::onlyKeyboardMovesScroll()
{
    QFETCH(bool, episodes);
    QFETCH(bool, byKeyboard);
    QFETCH(int, scrolls);
    if (!episodes) {
        ContentScreenState browser(ContentsType::movie);
        // With four columns, Down from tile 0 reaches tile 4, the same tile the hover picks.
        QVERIFY(browser.keyPressed(Qt::Key_Tab)); // the grid, at its first tile
        QSignalSpy shown(&browser, &ContentScreenState::tileShown);
        if (byKeyboard)
            QVERIFY(browser.keyPressed(Qt::Key_Down));
        else
            browser.hoverTile(4);
        // Hovering marks the tile all the same.
        QCOMPARE(browser.tileIndex(), 4);
        QCOMPARE(shown.size(), scrolls);
        return;
    }
    const ContentPtr series = contents().state().series.value(0);
    QVERIFY(series);
    auto detail = openDetail(ContentsType::series, series);
    // Season 1's three episodes fill the list once the series details load.
    QTRY_COMPARE_WITH_TIMEOUT(detail->episodes()->rowCount(), 3, patience);
    // Right moves into the episode list at its first row.
    QVERIFY(detail->keyPressed(Qt::Key_Right));
    QCOMPARE(detail->selectedEpisodeIndex(), 0);
    QSignalSpy shown(detail.get(), &ContentDetailState::episodeShown);
    if (byKeyboard)
        QVERIFY(detail->keyPressed(Qt::Key_Down));
    else
        detail->hoverEpisode(1);
    QCOMPARE(detail->selectedEpisodeIndex(), 1);
    QCOMPARE(shown.size(), scrolls);
    // Leaves the series so its episodes are cleared before later tests.
    detail->goBack();
}

void ContentScreenStateTest::gridKeys_data()
{
    // Five movies in four columns: tiles 0-3 in the first row, 4 in the second.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("tile");
    QTest::addColumn<QString>("region");
    const int up = Qt::Key_Up, down = Qt::Key_Down, left = Qt::Key_Left, right = Qt::Key_Right;
    // Tab alone enters the grid at tile 0.
    QTest::addRow("tab takes the first tile") << QList<int>{} << 0 << "grid";
    QTest::addRow("right, right") << QList<int>{right, right} << 2 << "grid";
    QTest::addRow("down a row") << QList<int>{down} << 4 << "grid";
    // From tile 2, the second row has no tile below, so Down goes to the last tile, 4.
    QTest::addRow("down from a short column goes to the last")
        << QList<int>{right, right, down} << 4 << "grid";
    QTest::addRow("down on the last row stays") << QList<int>{down, down} << 4 << "grid";
    QTest::addRow("right stops at the last tile") << QList<int>{down, right} << 4 << "grid";
    // Up from tile 1 enters the search box but keeps tile 1 marked.
    QTest::addRow("up from the first row: search box") << QList<int>{right, up} << 1 << "search";
    // Left from column 0 goes to the category list; the mark stays at 0.
    QTest::addRow("left from the first column: categories") << QList<int>{left} << 0 << "categories";
    QTest::addRow("up again from the second row") << QList<int>{down, up} << 0 << "grid";
    // Coming back from the search box restarts the grid at tile 0, not at the tile it left.
    QTest::addRow("search box, down: grid from the first tile") << QList<int>{right, up, down} << 0 << "grid";
}

void ContentScreenStateTest::gridKeys()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, tile);
    QFETCH(QString, region);
    ContentScreenState browser(ContentsType::movie);
    // The default layout has four columns, and the keyboard starts in the category list.
    QCOMPARE(browser.columns(), 4);
    QCOMPARE(browser.region(), u"categories"_s);
    QVERIFY(browser.keyPressed(Qt::Key_Tab));
    for (const int key : keys)
        browser.keyPressed(key);
    QCOMPARE(browser.tileIndex(), tile);
    QCOMPARE(browser.region(), region);

    // Enter in the grid opens the marked tile.
    if (region == u"grid") {
        QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
        QVERIFY(browser.keyPressed(Qt::Key_Return));
        QCOMPARE(pushes.count(), 1);
        QCOMPARE(lastPush(pushes).value(u"item"_s).value<ContentPtr>(), browser.contents()->contentAt(tile));
        closeScreens(pushes);
    }
}

void ContentScreenStateTest::tabSwitchesRegions()
{
    ContentScreenState browser(ContentsType::movie);
    // The large layout has five columns.
    browser.setLarge(true);
    QCOMPARE(browser.columns(), 5);
    QSignalSpy pops(&shell(), &QmlAppShell::popRequested);
    browser.keyPressed(Qt::Key_Tab);
    browser.keyPressed(Qt::Key_Right);
    QCOMPARE(browser.tileIndex(), 1);
    browser.keyPressed(Qt::Key_Tab);
    QCOMPARE(browser.region(), u"categories"_s);
    browser.keyPressed(Qt::Key_Tab);
    QCOMPARE(browser.region(), u"grid"_s);
    // Leaving the grid and coming back resets the mark from 1 to 0.
    QCOMPARE(browser.tileIndex(), 0); // the grid takes the keyboard at its first tile
    // In the category list: Down moves the mark, Enter selects.
    browser.keyPressed(Qt::Key_Tab);
    browser.keyPressed(Qt::Key_Down);
    // Down only moves the mark in the list; the selection changes on Return.
    QCOMPARE(browser.selectedCategoryIndex(), 0);
    browser.keyPressed(Qt::Key_Return);
    QCOMPARE(browser.selectedCategoryIndex(), 1);
    // The grid now shows the newly selected category.
    QCOMPARE(browser.contents()->categoryId(), browser.categories()->idAt(1));
    // Escape is handled by asking the shell to pop the screen.
    QVERIFY(browser.keyPressed(Qt::Key_Escape));
    QCOMPARE(pops.count(), 1);
}

void ContentScreenStateTest::detailsMapping_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("expected"); // plot, trailer, backdrop, release, length, director, cast
    QTest::addColumn<bool>("toast");
    // The list items have empty icons, so when there is no cover the backdrop falls back to this
    // empty poster.
    const QString poster = u""_s;
    QTest::addRow("full details")
        << movieInfo << 200
        << QStringList{"The whole story.", "tr41l", "http://127.0.0.1:1/big.png", "2001-02-03", "01:40:00",
                       "Someone",          "A, B"}
        << false;
    // "releaseDate" is read as well as "releasedate"; fields missing from the reply stay empty.
    QTest::addRow("plot, other release key, no trailer, no cover")
        << QByteArray(R"({"info": {"plot": "Short.", "releaseDate": "1999", "youtube_trailer": ""}})") << 200
        << QStringList{"Short.", "", poster, "1999", "", "", ""} << false;
    QTest::addRow("no info keeps the list's values")
        << QByteArray(R"({"movie_data": {}})") << 200 << QStringList{"", "", poster, "", "", "", ""} << false;
    // A failed request keeps the list's values and shows no error toast.
    QTest::addRow("request failed") << QByteArray("gone") << 500
                                    << QStringList{"", "", poster, "", "", "", ""} << false;
    // An "info" that is not an object is what shows the failure toast.
    QTest::addRow("info not an object")
        << QByteArray(R"({"info": [1, 2]})") << 200 << QStringList{"", "", poster, "", "", "", ""} << true;
}

void ContentScreenStateTest::detailsMapping()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QStringList, expected);
    QFETCH(bool, toast);
    // The reply is changed only for this open and restored right after, so later tests get the
    // full details.
    m_server.setAction(u"get_vod_info"_s, reply, status);
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    auto detail = openDetail(ContentsType::movie, movie(u"11"_s));
    m_server.setAction(u"get_vod_info"_s, movieInfo);

    const QStringList got{detail->plot(),     detail->trailer(),  detail->backdrop(), detail->releaseDate(),
                          detail->duration(), detail->director(), detail->cast()};
    QCOMPARE(got, expected);
    // Title and rating come from the list item; its "8.5" text is read as a number.
    QCOMPARE(detail->title(), u"Berlin"_s);
    QCOMPARE(detail->rating(), 8.5);
    QVERIFY(!detail->loading());
    // Finds the failure toast by its message text among every toast shown.
    const auto failed = [&toasts] {
        return std::any_of(toasts.cbegin(), toasts.cend(), [](const QList<QVariant> &shown) {
            return shown.at(0).toString() == u"Failed to load the details"_s;
        });
    };
    if (toast)
        QTRY_VERIFY_WITH_TIMEOUT(failed(), patience);
    else
        QVERIFY(!failed());
    // Whatever the reply, the buttons work.
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    detail->watchMovie();
    QCOMPARE(pushes.count(), 1);
    closeScreens(pushes);
}

// Buttons are indexed 0 watch, 1 trailer, 2 favourite. Without a trailer, index 1 is skipped, and
// nothing is selected at first (-1).
void ContentScreenStateTest::movieButtonsByKeyboard_data()
{
    QTest::addColumn<bool>("trailer");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("selected");
    const int up = Qt::Key_Up, down = Qt::Key_Down;
    QTest::addRow("no trailer: down selects watch") << false << QList<int>{down} << 0;
    QTest::addRow("no trailer: second down skips to favourite") << false << QList<int>{down, down} << 2;
    QTest::addRow("no trailer: stays on the last") << false << QList<int>{down, down, down} << 2;
    QTest::addRow("up from nothing selects watch") << true << QList<int>{up} << 0;
    QTest::addRow("trailer: second down") << true << QList<int>{down, down} << 1;
    QTest::addRow("trailer: up stays on watch") << true << QList<int>{down, down, up, up} << 0;
}

void ContentScreenStateTest::movieButtonsByKeyboard()
{
    QFETCH(bool, trailer);
    QFETCH(QList<int>, keys);
    QFETCH(int, selected);
    // An empty "info" leaves the movie without a trailer.
    m_server.setAction(u"get_vod_info"_s, trailer ? movieInfo : QByteArray(R"({"info": {}})"));
    auto detail = openDetail(ContentsType::movie, movie(u"11"_s));
    m_server.setAction(u"get_vod_info"_s, movieInfo);
    QCOMPARE(detail->selectedButton(), -1);
    for (const int key : keys)
        QVERIFY(detail->keyPressed(key));
    QCOMPARE(detail->selectedButton(), selected);

    // Enter runs the selected button.
    const bool liked = detail->liked();
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    detail->keyPressed(Qt::Key_Return);
    // Return runs the selected button: watch pushes the player, favourite toggles liked, and
    // trailer opens an address.
    if (selected == ContentDetailState::WatchButton)
        QCOMPARE(pushes.count(), 1);
    else if (selected == ContentDetailState::FavoriteButton)
        QCOMPARE(detail->liked(), !liked);
    else
        QCOMPARE(m_catcher.urls.size(), 1);
    closeScreens(pushes);
}

void ContentScreenStateTest::watchRequestsThePlayerWithTheMovie()
{
    auto detail = openDetail(ContentsType::movie, movie(u"12"_s));
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    // Down from no selection selects watch.
    detail->keyPressed(Qt::Key_Down);
    detail->keyPressed(Qt::Key_Return);
    QCOMPARE(pushes.count(), 1);
    QCOMPARE(pushes.at(0).at(0).toString(), QmlAppShell::screenUrl(QmlAppShell::Player));
    // The player route is a placeholder on this branch: its properties come as "arguments".
    QVariantMap properties = lastPush(pushes);
    // When the player screen is not built, its properties arrive nested under "arguments".
    if (!QmlAppShell::isBuilt(QmlAppShell::Player))
        properties = properties.value(u"arguments"_s).toMap();
    QCOMPARE(properties.value(u"kind"_s).toString(), u"movie"_s);
    QCOMPARE(properties.value(u"itemId"_s).toString(), u"12"_s);
    // Keys do nothing while the player is open.
    QVERIFY(detail->playerOpen());
    // Both keys return false, meaning not handled, while the player is open.
    QVERIFY(!detail->keyPressed(Qt::Key_Return));
    QVERIFY(!detail->keyPressed(Qt::Key_Escape));
    QCOMPARE(pushes.count(), 1);
    closeScreens(pushes);
    QVERIFY(!detail->playerOpen());
}

void ContentScreenStateTest::trailerOpensTheWatchPage()
{
    auto detail = openDetail(ContentsType::movie, movie(u"11"_s));
    QCOMPARE(detail->trailer(), u"tr41l"_s);
    detail->openTrailer();
    // The address is the configured base followed by watch?v= and the trailer id.
    QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(u"http://trailers.invalid/base/watch?v=tr41l"_s)});
}

void ContentScreenStateTest::seasonSwitchAndEpisodeOpening()
{
    const ContentPtr series = contents().state().series.value(0);
    QVERIFY(series);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    auto detail = openDetail(ContentsType::series, series);
    QTRY_COMPARE_WITH_TIMEOUT(detail->seasons()->rowCount(), 2, patience);
    // The details' empty trailer overrides the list's "abc".
    QCOMPARE(detail->trailer(), QString()); // the details' empty trailer replaced "abc"
    QCOMPARE(detail->backdrop(), u"http://127.0.0.1:1/cover.png"_s);
    QCOMPARE(detail->episodes()->rowCount(), 3);

    // Right enters the episode list, then switching season clears the episode mark to -1.
    detail->keyPressed(Qt::Key_Right);
    QCOMPARE(detail->selectedEpisodeIndex(), 0);
    detail->selectSeason(1);
    QCOMPARE(detail->selectedEpisodeIndex(), -1);
    QStringList titles;
    for (int row = 0; row < detail->episodes()->rowCount(); ++row)
        titles << detail->episodes()->episodAt(row)->title();
    QCOMPARE(titles, (QStringList{"S2 E1", "S2 E2"}));

    // Down to the second episode of season 2, Enter plays it.
    QSignalSpy states(&episods(), &EpisodsBloc::stateChanged);
    // Three Downs on two episodes go -1, 0, 1, then stay on the last.
    detail->keyPressed(Qt::Key_Down);
    detail->keyPressed(Qt::Key_Down);
    detail->keyPressed(Qt::Key_Down);
    QCOMPARE(detail->selectedEpisodeIndex(), 1);
    QVERIFY(detail->keyPressed(Qt::Key_Return));
    QCOMPARE(pushes.count(), 1);
    QVariantMap properties = lastPush(pushes);
    if (!QmlAppShell::isBuilt(QmlAppShell::Player))
        properties = properties.value(u"arguments"_s).toMap();
    QCOMPARE(properties.value(u"kind"_s).toString(), u"episod"_s);
    // The second episode of the second season is id 202.
    QCOMPARE(properties.value(u"itemId"_s).toString(), u"202"_s);
    // The episode state hears the season, then the episode within it.
    QTRY_COMPARE_WITH_TIMEOUT(
        publishedStatuses<EpisodsState>(states),
        (QStringList{"SELECTED_EPISOD", "SELECTED_SEASON", "SELECTED_EPISOD", "SELECTED_SEASON"}), patience);
    QCOMPARE(episods().state().selectedSeasonIndex, 1);
    QCOMPARE(episods().state().selectedEpisodIndex, 1);
    closeScreens(pushes);

    // A click on a row opens that episode.
    detail->openEpisode(0);
    properties = lastPush(pushes);
    if (!QmlAppShell::isBuilt(QmlAppShell::Player))
        properties = properties.value(u"arguments"_s).toMap();
    QCOMPARE(properties.value(u"itemId"_s).toString(), u"201"_s);
    closeScreens(pushes);
}

// Closing a movie detail leaves the episodes loaded by an open series detail; only the series' own
// goBack clears them.
void ContentScreenStateTest::leavingClearsOnlyASeriesEpisodes()
{
    auto seriesDetail = openDetail(ContentsType::series, contents().state().series.value(0));
    QTRY_VERIFY_WITH_TIMEOUT(!episods().state().episods.isEmpty(), patience);
    auto movieDetail = openDetail(ContentsType::movie, movie(u"11"_s));
    movieDetail->goBack();
    QVERIFY(!episods().state().episods.isEmpty());
    seriesDetail->goBack();
    QVERIFY(episods().state().episods.isEmpty());
    QCOMPARE(toString(episods().state().status), toString(EpisodsProcessStatus::INIT));
}

void ContentScreenStateTest::m3uDetailShowsTheListWithoutRequest()
{
    // With this login reply the next playlist is treated as M3U rather than Xtream.
    m_server.setAction(u""_s, "{}"); // no longer an Xtream Codes login
    selectPlaylist(u"m1"_s, m_server.baseUrl() + u"/get.php?username=m&password=m&type=m3u"_s);
    QVERIFY(m_fixture->get<PlaylistRepository>().isM3u());
    const ContentPtr film = contents().state().movies.value(0);
    QVERIFY(film);
    const int asked = m_server.count(u"get_vod_info"_s);
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    auto detail = openDetail(ContentsType::movie, film);
    QCOMPARE(detail->title(), u"List Film"_s);
    // No get_vod_info request was made: the detail comes from the list entry.
    QCOMPARE(m_server.count(u"get_vod_info"_s), asked);
    QVERIFY(toasts.isEmpty());

    // A series of the list brings its own seasons and episodes.
    const ContentPtr serie = contents().state().series.value(0);
    auto seriesDetail = openDetail(ContentsType::series, serie);
    // Each M3U series has one episode, so the list has one row.
    QTRY_COMPARE_WITH_TIMEOUT(seriesDetail->episodes()->rowCount(), 1, patience);
    QVERIFY(toasts.isEmpty());
    seriesDetail->goBack();
}

void ContentScreenStateTest::m3uRecentSeriesListsStartedSeries()
{
    // Depends on the previous test having selected the M3U playlist.
    if (!m_fixture->get<PlaylistRepository>().isM3u())
        QSKIP("runs after the M3U playlist was selected");
    ContentScreenState browser(ContentsType::series);
    const int recent = browser.categories()->rowOfId(u"recent"_s);
    QVERIFY(recent >= 0);
    browser.selectCategory(recent);
    // No series has been started yet, so "recent" is empty.
    QCOMPARE(browser.contents()->rowCount(), 0);
    const ContentPtr started = contents().state().series.value(1);
    QVERIFY(started);
    // Starting an episode marks its series as recently viewed.
    episods().watched(started->id() + u"-"_s + started->episods.value(0)->id());
    QTRY_VERIFY_WITH_TIMEOUT(started->watched, patience);
    // Selected again (the category is the first row here), it is derived again.
    browser.selectCategory(recent);
    QCOMPARE(rowIds(*browser.contents()), QStringList{started->id()});
}

QTEST_MAIN(ContentScreenStateTest)
#include "tst_content_screen_state.moc"
