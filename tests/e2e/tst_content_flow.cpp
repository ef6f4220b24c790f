// Movies and series against the local provider through the real interface: browse, order,
// open a film and an episode of a second season, and ask for the player with them; the
// category counts of every catalogue screen while the parental lock is closed.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "contents/player_screen_state.h"
#include "lists/category_list_model.h"
#include "models/content_model.h"
#include "models/series_model.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_player_state.h"
#include "repositories/util/util_repository.h"
#include "search/search_screen_state.h"
#include "repositories/storage/storage_repository.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

class ContentFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void movieFromACategoryAsksForThePlayer();
    void movieGridKeepsItsPlaceAfterTheDetail();
    void episodeOfTheSecondSeasonAsksForThePlayer();
    void liveChannelsAreRecentlyViewed();
    void oneSearchOpensAFilmAndPlaysAChannel();
    void categoryCountsCountWhatTheListShows_data();
    void categoryCountsCountWhatTheListShows();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }
    QQuickItem *waitFor(const QString &name, int timeoutMs = 15000) const
    {
        return m_app.waitFor(name, timeoutMs);
    }
    // The pointer moves onto the item first, as a real one does: the first press a fresh window
    // receives otherwise only brings the pointer in.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        // The stack takes no input while a screen is coming in or going out.
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"navigationStack"_s)->property("busy").toBool(), 10000);
        QTest::mouseMove(m_app.window(),
                         item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        QVERIFY(m_app.click(item));
    }
    // The properties the last push asked the player route for (a placeholder's "arguments").
    static QVariantMap playerArguments(const QSignalSpy &pushes);
    // Escape until the home screen is back.
    void backHome();
    QObject *stateOf(const QString &screen, const QString &state) const;
    // Waits for the player screen to play `target` (a play address part): its own address, the
    // provider asked for it and the engine playing it.
    void expectPlaying(const QString &target);
    // The stored recently-viewed list of a kind.
    QStringList watched(ContentsType type) { return m_app.get<StorageRepository>().getWatchedContents(type); }

    AppDriver m_app;
};

void ContentFlowTest::initTestCase()
{
    QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
    QVERIFY(waitFor(u"homeScreen"_s, 30000));
    ContentBloc &contents = m_app.get<ContentBloc>();
    QTRY_VERIFY_WITH_TIMEOUT(contents.state().status != ContentProcessStatus::LOADING &&
                                 !contents.state().movies.isEmpty() && !contents.state().series.isEmpty(),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"navigationStack"_s)->property("busy").toBool(), 10000);
}

void ContentFlowTest::cleanupTestCase()
{
    m_app.stop();
}

QVariantMap ContentFlowTest::playerArguments(const QSignalSpy &pushes)
{
    for (qsizetype i = pushes.size() - 1; i >= 0; --i) {
        if (pushes.at(i).at(0).toString() != QmlAppShell::screenUrl(QmlAppShell::Player))
            continue;
        const QVariantMap properties = pushes.at(i).at(1).toMap();
        return QmlAppShell::isBuilt(QmlAppShell::Player) ? properties
                                                         : properties.value(u"arguments"_s).toMap();
    }
    return {};
}

QObject *ContentFlowTest::stateOf(const QString &screen, const QString &state) const
{
    QQuickItem *item = find(screen);
    return item ? item->findChild<QObject *>(state) : nullptr;
}

void ContentFlowTest::expectPlaying(const QString &target)
{
    QQuickItem *screen = waitFor(u"playerScreen"_s);
    QVERIFY(screen);
    auto *player = screen->findChild<PlayerScreenState *>(u"playerScreenState"_s);
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->playAddress().contains(target), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QStringList seen = m_app.provider().playRequests();
            return std::any_of(seen.cbegin(), seen.cend(),
                               [&](const QString &t) { return t.contains(target); });
        }(),
        15000);
    QTRY_VERIFY_WITH_TIMEOUT(player->player() && player->player()->state()->playing(), 30000);
}

void ContentFlowTest::backHome()
{
    // By the stack's top: a screen under another may still count as shown while it fades.
    const auto homeOnTop = [this] {
        QObject *stack = m_app.find(u"navigationStack"_s, true);
        QObject *current = stack ? stack->property("currentItem").value<QObject *>() : nullptr;
        return current && current->objectName() == u"homeScreen"_s;
    };
    for (int i = 0; i < 5 && !homeOnTop(); ++i) {
        m_app.pressKey(Qt::Key_Escape);
        QTest::qWait(400);
    }
    QVERIFY(homeOnTop());
    QVERIFY(waitFor(u"homeScreen"_s));
}

void ContentFlowTest::movieFromACategoryAsksForThePlayer()
{
    click(waitFor(u"homeButton1"_s));
    QVERIFY2(waitFor(u"movieScreen"_s), qPrintable(m_app.bootstrap().loadErrors().join(u'\n')));
    QVERIFY(waitFor(u"contentTile0"_s));
    QObject *browser = stateOf(u"movieScreen"_s, u"contentState"_s);
    QVERIFY(browser);

    // A category of the catalogue (after "all", "favorites" and "continue-watching").
    click(waitFor(u"categoryRow3"_s));
    QTRY_COMPARE_WITH_TIMEOUT(browser->property("selectedCategoryIndex").toInt(), 3, 5000);
    QVERIFY(!m_app.textOf(u"selectedCategoryTitle"_s).isEmpty());
    QVERIFY(waitFor(u"contentTile0"_s));
    QVERIFY(m_app.shoot(u"content_browser"_s));

    // The header's search box narrows the grid; its clear icon brings every tile back.
    auto *shown = browser->property("contents").value<QObject *>();
    QVERIFY(shown);
    const int inCategory = shown->property("count").toInt();
    QVERIFY(inCategory > 0);
    QQuickItem *search = find(u"contentSearch"_s);
    click(search);
    QTRY_VERIFY_WITH_TIMEOUT(search->property("input").value<QQuickItem *>()->hasActiveFocus(), 5000);
    m_app.typeText(u"zzzz"_s);
    QTRY_COMPARE_WITH_TIMEOUT(shown->property("count").toInt(), 0, 5000);
    QCOMPARE(browser->property("searchText").toString(), u"zzzz"_s);
    click(find(u"searchClear"_s));
    QTRY_COMPARE_WITH_TIMEOUT(shown->property("count").toInt(), inCategory, 5000);
    QCOMPARE(browser->property("searchText").toString(), QString());

    click(find(u"orderButton"_s));
    QVERIFY(waitFor(u"orderChoice2"_s));
    QVERIFY(m_app.shoot(u"content_order_dialog"_s));
    click(find(u"orderChoice2"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_app.textOf(u"orderButton"_s), u"Order by A-Z"_s, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"orderChoice2"_s), 5000);

    // The first film of the category, A to Z.
    auto *contents = browser->property("contents").value<QObject *>();
    QVERIFY(contents);
    QString firstId;
    QMetaObject::invokeMethod(contents, "idAt", Q_RETURN_ARG(QString, firstId), Q_ARG(int, 0));
    QVERIFY(!firstId.isEmpty());
    click(waitFor(u"contentTile0"_s));
    QVERIFY(waitFor(u"contentDetailScreen"_s));
    QVERIFY(waitFor(u"watchButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"detailLoading"_s), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.textOf(u"detailPlot"_s).isEmpty(), 15000);
    QVERIFY(m_app.shoot(u"content_detail_movie"_s));

    QSignalSpy pushes(&m_app.shell(), &QmlAppShell::pushRequested);
    click(find(u"watchButton"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!playerArguments(pushes).isEmpty(), 5000);
    const QVariantMap arguments = playerArguments(pushes);
    QCOMPARE(arguments.value(u"kind"_s).toString(), u"movie"_s);
    QCOMPARE(arguments.value(u"itemId"_s).toString(), firstId);
    // The film plays from its movie address at the provider.
    expectPlaying(
        u"/movie/%1/%2/%3."_s.arg(ProviderProcess::demoUser, ProviderProcess::demoPassword, firstId));
    QVERIFY(m_app.shoot(u"content_movie_playing"_s));
    // Opened from its details, the film is recently viewed: stored and marked on its record.
    QTRY_VERIFY_WITH_TIMEOUT(watched(ContentsType::movie).contains(firstId), 5000);
    const ContentList &movies = m_app.get<ContentBloc>().state().movies;
    const auto film = *std::find_if(movies.cbegin(), movies.cend(),
                                    [&](const ContentPtr &m) { return m->id() == firstId; });
    QVERIFY(film);
    QTRY_VERIFY_WITH_TIMEOUT(film->watched, 5000);

    // Back from the player to the detail screen, then to the browser.
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"contentDetailScreen"_s), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(u"contentDetailScreen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.shell().isOpen(QmlAppShell::Player), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(u"movieScreen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.shell().isOpen(QmlAppShell::Detail), 5000);
    QVERIFY(browser->property("navigationAllowed").toBool());
    backHome();
}

void ContentFlowTest::movieGridKeepsItsPlaceAfterTheDetail()
{
    click(waitFor(u"homeButton1"_s));
    QVERIFY(waitFor(u"movieScreen"_s));
    QVERIFY(waitFor(u"contentTile0"_s));
    QObject *browser = stateOf(u"movieScreen"_s, u"contentState"_s);
    QVERIFY(browser);
    QQuickItem *grid = find(u"contentGrid"_s);
    QVERIFY(grid);
    const int columns = browser->property("columns").toInt();
    const int count = browser->property("contents").value<QObject *>()->property("count").toInt();
    QVERIFY(count > 5 * columns);

    // The pointer moves onto the second tile and marks it, then rests there.
    QQuickItem *second = waitFor(u"contentTile1"_s);
    const QPoint pointer = second->mapToScene(QPointF(second->width() / 2, second->height() / 2)).toPoint();
    QTest::mouseMove(m_app.window(), QPoint(2, 2));
    QTest::mouseMove(m_app.window(), pointer - QPoint(3, 3));
    QTest::mouseMove(m_app.window(), pointer);
    QTRY_COMPARE(browser->property("tileIndex").toInt(), 1);

    // By keys: into the grid, four rows down, so that the grid scrolls; Enter opens the film.
    QTRY_VERIFY_WITH_TIMEOUT(find(u"movieScreen"_s)->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Tab);
    QTRY_COMPARE(browser->property("region").toString(), u"grid"_s);
    for (int row = 0; row < 4; ++row)
        m_app.pressKey(Qt::Key_Down);
    const int tile = 4 * columns;
    QTRY_COMPARE(browser->property("tileIndex").toInt(), tile);
    QTRY_VERIFY_WITH_TIMEOUT(grid->property("contentY").toReal() > 0, 5000);
    const qreal scrolled = grid->property("contentY").toReal();
    m_app.pressKey(Qt::Key_Return);
    QVERIFY(waitFor(u"contentDetailScreen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"detailLoading"_s), 15000);

    // Back: the same tile, the grid where it was; the tile that is now under the resting pointer
    // takes no mark.
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(u"movieScreen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.shell().isOpen(QmlAppShell::Detail), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"navigationStack"_s)->property("busy").toBool(), 10000);
    QCOMPARE(browser->property("tileIndex").toInt(), tile);
    QCOMPARE(grid->property("contentY").toReal(), scrolled);
    QVERIFY(m_app.shoot(u"content_grid_after_detail"_s));
    backHome();
}

void ContentFlowTest::episodeOfTheSecondSeasonAsksForThePlayer()
{
    click(waitFor(u"homeButton3"_s));
    QVERIFY(waitFor(u"seriesScreen"_s));
    // The first series with a second season.
    QQuickItem *second = nullptr;
    for (int tile = 0; tile < 8 && !second; ++tile) {
        click(waitFor(u"contentTile%1"_s.arg(tile)));
        QVERIFY(waitFor(u"contentDetailScreen"_s));
        QTRY_VERIFY_WITH_TIMEOUT(!find(u"detailLoading"_s), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(find(u"seasonButton0"_s), 15000);
        second = find(u"seasonButton1"_s);
        if (!second) {
            m_app.pressKey(Qt::Key_Escape);
            QVERIFY(waitFor(u"seriesScreen"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!m_app.shell().isOpen(QmlAppShell::Detail), 5000);
        }
    }
    QVERIFY2(second, "no series with two seasons among the first tiles");
    click(second);
    QObject *detail = stateOf(u"contentDetailScreen"_s, u"detailState"_s);
    QTRY_COMPARE_WITH_TIMEOUT(detail->property("selectedSeasonIndex").toInt(), 1, 5000);
    QVERIFY(waitFor(u"episodeRow0"_s));
    QVERIFY(m_app.shoot(u"content_detail_series"_s));

    QSignalSpy pushes(&m_app.shell(), &QmlAppShell::pushRequested);
    click(find(u"episodeRow0"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!playerArguments(pushes).isEmpty(), 5000);
    const QVariantMap arguments = playerArguments(pushes);
    QCOMPARE(arguments.value(u"kind"_s).toString(), u"episod"_s);
    EpisodsBloc &episods = m_app.get<EpisodsBloc>();
    const QString episodeId = arguments.value(u"itemId"_s).toString();
    const auto &all = episods.state().episods;
    const auto found =
        std::find_if(all.cbegin(), all.cend(), [&](const EpisodPtr &e) { return e->id() == episodeId; });
    QVERIFY(found != all.cend());
    const EpisodPtr episode = *found;
    QCOMPARE(episode->season(), episods.state().seasons.value(1).number);
    QTRY_COMPARE_WITH_TIMEOUT(episods.state().selectedSeasonIndex, 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(episods.state().selectedEpisodIndex, 0, 5000);
    // The episode plays from its series address at the provider.
    expectPlaying(
        u"/series/%1/%2/%3."_s.arg(ProviderProcess::demoUser, ProviderProcess::demoPassword, episodeId));
    QVERIFY(m_app.shoot(u"content_episode_playing"_s));
    // Opened from its series, the episode is recently viewed, and so is its series.
    const QString seriesId = episode->seriesId();
    QTRY_VERIFY_WITH_TIMEOUT(watched(ContentsType::episod).contains(seriesId + u'-' + episodeId), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(watched(ContentsType::series).contains(seriesId), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(episode->watched, 5000);

    QTRY_VERIFY_WITH_TIMEOUT(!find(u"contentDetailScreen"_s), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(u"contentDetailScreen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.shell().isOpen(QmlAppShell::Player), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(u"seriesScreen"_s));
    // Leaving the series emptied the episode state.
    QTRY_VERIFY_WITH_TIMEOUT(episods.state().episods.isEmpty(), 5000);
    backHome();
}

void ContentFlowTest::liveChannelsAreRecentlyViewed()
{
    QVERIFY(waitFor(u"homeScreen"_s));
    click(waitFor(u"homeButton0"_s));
    QVERIFY(waitFor(u"channelsScreen"_s));
    QObject *live = stateOf(u"channelsScreen"_s, u"channelsState"_s);
    QVERIFY(live);
    QTRY_VERIFY_WITH_TIMEOUT(live->property("hasChannel").toBool(), 10000);
    // The first channel plays in the preview at once: it is recently viewed.
    const QString first = live->property("selectedChannelId").toString();
    QVERIFY(!first.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(watched(ContentsType::channel).contains(first), 10000);

    // Another channel chosen by keyboard plays in the preview and is viewed too.
    QTRY_VERIFY_WITH_TIMEOUT(find(u"channelsScreen"_s)->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Down);
    m_app.pressKey(Qt::Key_Down);
    m_app.pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(live->property("selectedChannelIndex").toInt() > 0, 5000);
    const QString other = live->property("selectedChannelId").toString();
    QVERIFY(other != first);
    QTRY_VERIFY_WITH_TIMEOUT(watched(ContentsType::channel).contains(other), 10000);
    const ChannelPtr channel = m_app.get<ContentBloc>().channelById(other);
    QVERIFY(channel);
    QTRY_VERIFY_WITH_TIMEOUT(channel->watched, 5000);
    // Each one once, the newest first.
    QCOMPARE(watched(ContentsType::channel).count(other), 1);
    QCOMPARE(watched(ContentsType::channel).value(0), other);
    backHome();
}

// The one search by keys: "/" on the home screen opens it with the field holding the keyboard; a
// film's title and Enter open its page; back, "/" from Movies, a channel's name, Down and Enter
// play the channel; Escape comes back.
void ContentFlowTest::oneSearchOpensAFilmAndPlaysAChannel()
{
    backHome();
    const auto top = [this] {
        QObject *stack = m_app.find(u"navigationStack"_s, true);
        QObject *current = stack ? stack->property("currentItem").value<QObject *>() : nullptr;
        return (current ? current->objectName() : u"none"_s) + u" depth "_s +
               QString::number(stack ? stack->property("depth").toInt() : -1);
    };
    QTRY_COMPARE(top(), u"homeScreen depth 1"_s);
    ContentBloc &contents = m_app.get<ContentBloc>();
    // A film outside the adult categories (those stay out of the search until the PIN).
    ContentPtr film;
    for (const ContentPtr &movie : contents.state().movies) {
        for (const CategoryModel &category : contents.state().movieCategories) {
            if (category.id == movie->categoryId() && !UtilRepository::isAdult(category.title))
                film = movie;
        }
    }
    QVERIFY(film);
    m_app.pressKey(Qt::Key_Slash);
    QQuickItem *screen = waitFor(u"searchScreen"_s);
    QVERIFY(screen);
    QQuickItem *field = screen->findChild<QQuickItem *>(u"searchField"_s);
    QVERIFY(field);
    QTRY_VERIFY2(field->hasActiveFocus(), qPrintable(m_app.window()->activeFocusItem()
                                                        ? m_app.window()->activeFocusItem()->objectName() +
                                                              u" "_s +
                                                              m_app.window()->activeFocusItem()->metaObject()->className()
                                                        : u"none"_s));
    auto *search = screen->findChild<SearchScreenState *>(u"searchState"_s);
    QVERIFY(search);
    m_app.typeText(film->title());
    QTRY_VERIFY2_WITH_TIMEOUT(search->text() == film->title() && !search->searching() &&
                                  search->counts().at(SearchScreenState::Movies) > 0,
                              qPrintable(search->text() + u" / "_s + film->title() + u" "_s +
                                         QString::number(search->counts().at(SearchScreenState::Movies))),
                              10000);
    // The keyboard on the first film: below any channel rows.
    m_app.pressKey(Qt::Key_Down);
    QQuickItem *results = find(u"searchResults"_s);
    QTRY_VERIFY(results->hasActiveFocus());
    SearchResultsModel &rows = *search->results();
    const auto rowKind = [&](int row) { return rows.data(rows.index(row), SearchResultsModel::GroupRole).toInt(); };
    while (rowKind(search->currentRow()) != SearchScreenState::Movies)
        m_app.pressKey(Qt::Key_Down);
    QCOMPARE(rows.data(rows.index(search->currentRow()), SearchResultsModel::TitleRole).toString(), film->title());
    m_app.shoot(u"search_film"_s);
    m_app.pressKey(Qt::Key_Return);
    QQuickItem *detail = waitFor(u"contentDetailScreen"_s);
    QVERIFY(detail);
    QObject *detailState = detail->findChild<QObject *>(u"detailState"_s);
    QTRY_COMPARE(detailState->property("title").toString(), film->title());
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"contentDetailScreen"_s), 5000);
    QTRY_VERIFY(find(u"searchScreen"_s) && find(u"searchResults"_s)->hasActiveFocus());
    m_app.pressKey(Qt::Key_Escape);
    QTRY_COMPARE(top(), u"homeScreen depth 1"_s);

    // From Movies: Ctrl+F; a channel by its name plays in the channel player.
    click(waitFor(u"homeButton1"_s));
    QVERIFY(waitFor(u"movieScreen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(find(u"movieScreen"_s)->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_F, Qt::ControlModifier);
    screen = waitFor(u"searchScreen"_s);
    QVERIFY(screen);
    search = screen->findChild<SearchScreenState *>(u"searchState"_s);
    const ChannelPtr channel = contents.state().channels.at(1);
    QTRY_VERIFY(screen->findChild<QQuickItem *>(u"searchField"_s)->hasActiveFocus());
    m_app.typeText(channel->title());
    QTRY_VERIFY_WITH_TIMEOUT(search->text() == channel->title() && !search->searching() &&
                                 search->counts().at(SearchScreenState::Channels) > 0,
                             10000);
    m_app.provider().playRequests(true);
    SearchResultsModel *found = search->results();
    QCOMPARE(found->data(found->index(search->currentRow()), SearchResultsModel::TitleRole).toString(),
             channel->numberedTitle());
    m_app.shoot(u"search_channel"_s);
    m_app.pressKey(Qt::Key_Return); // Enter in the field opens the row with the keyboard mark
    QQuickItem *player = waitFor(u"channelPlayerScreen"_s, 10000);
    QVERIFY(player);
    QObject *playerState = player->findChild<QObject *>(u"channelPlayerState"_s);
    QTRY_COMPARE(playerState->property("channelId").toString(), channel->id());
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.provider().playRequests().isEmpty(), 15000);
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"channelPlayerScreen"_s), 5000);
    QVERIFY(waitFor(u"searchScreen"_s));
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(u"movieScreen"_s));
    backHome();

    // From Series too; Escape comes back there.
    click(waitFor(u"homeButton3"_s));
    QVERIFY(waitFor(u"seriesScreen"_s));
    QTRY_VERIFY_WITH_TIMEOUT(find(u"seriesScreen"_s)->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Slash);
    screen = waitFor(u"searchScreen"_s);
    QVERIFY(screen);
    QTRY_VERIFY(screen->findChild<QQuickItem *>(u"searchField"_s)->hasActiveFocus());
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(u"searchScreen"_s), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(find(u"seriesScreen"_s) && find(u"seriesScreen"_s)->hasActiveFocus(), 5000);
    backHome();
}

void ContentFlowTest::categoryCountsCountWhatTheListShows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("items");
    QTest::addRow("live") << u"homeButton0"_s << u"channelsScreen"_s << u"channelsState"_s << u"liveCategory"_s
                          << u"channels"_s;
    QTest::addRow("movies") << u"homeButton1"_s << u"movieScreen"_s << u"contentState"_s << u"categoryRow"_s
                            << u"contents"_s;
    QTest::addRow("replay") << u"homeButton2"_s << u"replyScreen"_s << u"replyState"_s << u"replyCategory"_s
                            << u"channels"_s;
    QTest::addRow("series") << u"homeButton3"_s << u"seriesScreen"_s << u"contentState"_s << u"categoryRow"_s
                            << u"contents"_s;
}

void ContentFlowTest::categoryCountsCountWhatTheListShows()
{
    QFETCH(QString, button);
    QFETCH(QString, screen);
    QFETCH(QString, state);
    QFETCH(QString, row);
    QFETCH(QString, items);
    backHome(); // also after a row that failed on its screen
    click(waitFor(button));
    QVERIFY(waitFor(screen));
    QObject *browser = stateOf(screen, state);
    QVERIFY(browser);
    auto *categories = browser->property("categories").value<CategoryListModel *>();
    QObject *list = browser->property(items.toUtf8().constData()).value<QObject *>();
    QVERIFY(categories && list);
    QTRY_VERIFY_WITH_TIMEOUT(categories->rowCount() > 1, 10000);

    // The lock is closed and the catalogue has an adult category with items: they are behind the
    // PIN, so no pseudo-category counts them.
    bool adultItems = false;
    for (int at = 0; at < categories->rowCount(); ++at) {
        const QModelIndex index = categories->index(at);
        adultItems = adultItems || (categories->data(index, CategoryListModel::AdultRole).toBool() &&
                                    categories->data(index, CategoryListModel::CountRole).toInt() > 0);
    }
    QVERIFY(adultItems);
    static const QStringList pseudo{u"all"_s, u"recent"_s, u"favorites"_s, u"continue-watching"_s};
    int checked = 0;
    for (int at = 0; at < categories->rowCount(); ++at) {
        if (!pseudo.contains(categories->idAt(at)))
            continue;
        QQuickItem *item = waitFor(row + QString::number(at));
        QVERIFY(item);
        click(item);
        QTRY_COMPARE_WITH_TIMEOUT(list->property("categoryId").toString(), categories->idAt(at), 5000);
        QCOMPARE(item->property("count").toInt(), list->property("count").toInt());
        ++checked;
    }
    QVERIFY(checked > 0);
    backHome();
}

QTEST_MAIN(ContentFlowTest)
#include "tst_content_flow.moc"
