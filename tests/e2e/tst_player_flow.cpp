// The players in the real interface on the provider's media: the player screen (resume, keeping
// the position, next/previous, episode end) and the channel player (live, catch-up, watchdog,
// shared engine).
#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "channels/channel_player_state.h"
#include "contents/player_screen_state.h"
#include "platform/mpv/mpv_properties.h"
#include "player/player_control_bar_state.h"
#include "player/qml_track_chooser.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace {

constexpr qint64 second = 1000000;

} // namespace

class PlayerFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void resumePromptOffersTheTimeAndOkSeeks();
    void leavingKeepsThePosition();
    void nextAndPreviousStopAtTheEnds();
    void shortEpisodeCompletesIntoTheNext();
    void promptFollowsTheItemsProgress();
    void trackChooserOffersTheLanguages();
    void trackChooserOkWithNothingSelected();
    void searchFiltersAndPicks();
    void searchPicksAnEpisode();
    void fullScreenPageKeepsTheEngine();
    void volumeSliderLeavesTheArrowKeys();
    void fullScreenKeepsTheKeyboardAfterADialog();
    void routesOpenTheirStreamOnce_data();
    void routesOpenTheirStreamOnce();
    void liveChannelPlaysWithoutNoSignal();
    void liveHlsShowsItsWindowWithoutSeeking();
    void watchdogUnderSlowAndHang_data();
    void watchdogUnderSlowAndHang();
    void catchUpSkipOntoAProgrammeWithoutArchive();
    void sharedEngineSurvivesPreviewAndFullWindow();
    void channelBackAndForthWithinOneTurn();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }
    QQuickItem *waitFor(const QString &name, int timeoutMs = 10000) const
    {
        return m_app.waitFor(name, timeoutMs);
    }
    void shoot(const QString &name) const { QVERIFY(m_app.shoot(name)); }
    ContentBloc &contents() { return m_app.get<ContentBloc>(); }
    ContentPtr movie(const QString &id);
    // Opens the player screen and gives its state once it has an engine.
    PlayerScreenState *openPlayer(const QString &kind, const QString &id);
    ChannelPlayerState *openChannel(const QString &kind, const QString &id, MpvPlayer *player = nullptr);
    PlayerControlBarState *controlBar(QQuickItem *screen) const;
    void closeScreen();
    // What the engine reports, for a failed wait on playback.
    static QByteArray describe(MpvPlayer *player);
    bool setFault(const QString &fault);
    void hover();
    // Moves the mouse onto a button of the control bar (showing the bars) and clicks it.
    bool clickBarButton(const QString &name);

    AppDriver m_app;
};

void PlayerFlowTest::initTestCase()
{
    QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
    // The splash screen loads the demo account's catalogue and hands over to the home screen.
    QVERIFY(waitFor(QStringLiteral("homeScreen"), 40000));
    QTRY_VERIFY_WITH_TIMEOUT(!contents().state().movies.isEmpty() && !contents().state().channels.isEmpty(),
                             30000);
}

void PlayerFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void PlayerFlowTest::cleanup()
{
    m_app.closeAllDialogs();
    setFault(QString());
    if (!find(QStringLiteral("homeScreen")) || find(QStringLiteral("playerScreen")) ||
        find(QStringLiteral("channelPlayerScreen")))
        closeScreen();
}

ContentPtr PlayerFlowTest::movie(const QString &id)
{
    for (const ContentPtr &movie : contents().state().movies)
        if (movie->id() == id)
            return movie;
    return {};
}

PlayerScreenState *PlayerFlowTest::openPlayer(const QString &kind, const QString &id)
{
    if (!m_app.shell().open(QmlAppShell::Player, {{"kind", kind}, {"itemId", id}}))
        return nullptr;
    QQuickItem *screen = waitFor(QStringLiteral("playerScreen"));
    return screen ? screen->findChild<PlayerScreenState *>(QStringLiteral("playerScreenState")) : nullptr;
}

ChannelPlayerState *PlayerFlowTest::openChannel(const QString &kind, const QString &id, MpvPlayer *player)
{
    QVariantMap properties{{"kind", kind}, {"channelId", id}};
    if (player)
        properties.insert("player", QVariant::fromValue(player));
    if (!m_app.shell().open(QmlAppShell::ChannelPlayer, properties))
        return nullptr;
    QQuickItem *screen = waitFor(QStringLiteral("channelPlayerScreen"));
    return screen ? screen->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState")) : nullptr;
}

PlayerControlBarState *PlayerFlowTest::controlBar(QQuickItem *screen) const
{
    return screen ? screen->findChild<PlayerControlBarState *>(QStringLiteral("controlBarState")) : nullptr;
}

void PlayerFlowTest::closeScreen()
{
    // A resume prompt or a search over the player takes the first Escape.
    const auto home = [this] {
        return find(QStringLiteral("homeScreen")) && !find(QStringLiteral("playerScreen")) &&
               !find(QStringLiteral("channelPlayerScreen"));
    };
    for (int i = 0; i < 4 && !home(); ++i) {
        m_app.pressKey(Qt::Key_Escape);
        if (QTest::qWaitFor(home, 2000))
            break;
    }
    QVERIFY(home());
}

QByteArray PlayerFlowTest::describe(MpvPlayer *player)
{
    if (!player)
        return "no player";
    MpvEngine &engine = player->engine();
    const MpvPlayerState &state = *player->state();
    return QStringLiteral(
               "released %1, pause %2, eof-reached %3, idle %4, buffering %5, position %6 us of %7 us, "
               "queue %8, last error '%9'")
        .arg(player->isReleased())
        .arg(engine.property(MpvName::pause).toBool())
        .arg(engine.property(MpvName::eofReached).toBool())
        .arg(engine.property(MpvName::idleActive).toBool())
        .arg(state.buffering())
        .arg(state.position())
        .arg(state.duration())
        .arg(state.queueAddress(), state.lastError())
        .toUtf8();
}

bool PlayerFlowTest::setFault(const QString &fault)
{
    QNetworkAccessManager network;
    const QString query = fault.isEmpty() ? QStringLiteral("clear=1") : QStringLiteral("set=") + fault;
    QNetworkReply *reply =
        network.get(QNetworkRequest(QUrl(m_app.provider().baseUrl() + "/control/fault?" + query)));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
        return false;
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
}

void PlayerFlowTest::hover()
{
    QTest::mouseMove(m_app.window(), QPoint(640, 300));
    QTest::mouseMove(m_app.window(), QPoint(650, 310));
}

bool PlayerFlowTest::clickBarButton(const QString &name)
{
    hover();
    QQuickItem *button = waitFor(name);
    // The bars were just shown: let them be laid out and take the hover before aiming.
    QTest::qWait(100);
    if (!button)
        return false;
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseMove(m_app.window(), centre);
    QTest::qWait(50);
    return m_app.click(button);
}

void PlayerFlowTest::resumePromptOffersTheTimeAndOkSeeks()
{
    const QString id = QString::number(ProviderProcess::firstMovieId);
    ContentPtr film = movie(id);
    QVERIFY(film);
    contents().addToContinueMovies(id, 0.5);
    QTRY_COMPARE_WITH_TIMEOUT(film->progress, 0.5, 5000);

    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), id);
    QVERIFY(state);
    QCOMPARE(state->item().title(), film->title());
    // The prompt comes once the position passes one second: half of the 30-second film.
    QQuickItem *time = waitFor(QStringLiteral("resumeTime"), 20000);
    QVERIFY(time);
    QCOMPARE(time->property("text").toString(), QStringLiteral("00:15"));
    shoot(QStringLiteral("player_resume"));
    QVERIFY(m_app.click(find(QStringLiteral("resumeOk"))));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(state->player()->state()->position() - 15 * second) < 2 * second, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("resumeDialog")) && !find(QStringLiteral("resumeTime")),
                             5000);

    // The bars with the transport controls and the seek bar.
    hover();
    QVERIFY(waitFor(QStringLiteral("playerTransportBar")));
    QTRY_VERIFY(find(QStringLiteral("playerPosition"))->property("text").toString().endsWith("00 : 30"));
    shoot(QStringLiteral("player_bars"));
}

void PlayerFlowTest::leavingKeepsThePosition()
{
    const QString id = QString::number(ProviderProcess::firstMovieId);
    PlayerRepository &history = m_app.get<PlayerRepository>();
    // The film has progress 0.5 from the previous case: its prompt comes first and is declined.
    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), id);
    QVERIFY(state);
    QVERIFY(m_app.click(waitFor(QStringLiteral("resumeCancel"), 20000)));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("resumeCancel")), 5000);
    state->player()->pause();
    state->player()->seek(15 * second);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->position() / second == 15, 10000);
    // Escape at 50 % stores 0.5 (two decimals).
    qev::waitFor(history.saveToContinueWatching(ContentsType::movie, id, 0.2));
    QTRY_COMPARE_WITH_TIMEOUT(history.continueWatchingPosition(ContentsType::movie, id), 0.2, 5000);
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerScreen")), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(history.continueWatchingPosition(ContentsType::movie, id), 0.5, 5000);

    // Leaving at the very start stores nothing: the 0.5 stays.
    state = openPlayer(QStringLiteral("movie"), id);
    QVERIFY(state);
    QVERIFY(m_app.click(waitFor(QStringLiteral("resumeCancel"), 20000)));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("resumeCancel")), 5000);
    state->player()->pause();
    state->player()->seek(0);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->position() < second, 10000);
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerScreen")), 10000);
    QTest::qWait(200);
    QCOMPARE(history.continueWatchingPosition(ContentsType::movie, id), 0.5);
}

void PlayerFlowTest::nextAndPreviousStopAtTheEnds()
{
    const ContentList &movies = contents().state().movies;
    const QString category = movies.first()->categoryId();
    ContentList inCategory;
    for (const ContentPtr &movie : movies)
        if (movie->categoryId() == category)
            inCategory.append(movie);
    QVERIFY(inCategory.size() >= 2);

    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), inCategory.first()->id());
    QVERIFY(state);
    m_app.closeAllDialogs();
    state->onSkip(false);
    QCOMPARE(state->item().id(), inCategory.first()->id());
    state->onSkip(true);
    QCOMPARE(state->item().id(), inCategory.at(1)->id());
    QVERIFY(
        state->playAddress().endsWith("/" + inCategory.at(1)->id() + "." + inCategory.at(1)->extension()));
    // The new item's film plays, and the control bar shows its title.
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->queueAddress(), state->playAddress(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->playing(), 20000);
    QCOMPARE(controlBar(find(QStringLiteral("playerScreen")))->title(), inCategory.at(1)->title());
    for (qsizetype i = 1; i < inCategory.size(); ++i)
        state->onSkip(true);
    QCOMPARE(state->item().id(), inCategory.last()->id());
    state->onSkip(true);
    QCOMPARE(state->item().id(), inCategory.last()->id());
    closeScreen();
}

void PlayerFlowTest::shortEpisodeCompletesIntoTheNext()
{
    // The first series' details give its seasons and episodes.
    ContentPtr series;
    for (const ContentPtr &candidate : contents().state().series)
        if (candidate->id() == QString::number(ProviderProcess::firstSeriesId))
            series = candidate;
    QVERIFY(series);
    EpisodsBloc &episods = m_app.get<EpisodsBloc>();
    const DetailsReply details =
        qev::waitFor(m_app.get<ContentRepository>().getDetails(ContentsType::series, series->id()));
    episods.loadEpisods(series, details);
    QTRY_VERIFY_WITH_TIMEOUT(!episods.state().episods.isEmpty(), 10000);
    const QString season = episods.state().seasons.value(episods.state().selectedSeasonIndex).number;
    EpisodList inSeason;
    for (const EpisodPtr &episod : episods.state().episods)
        if (episod->season() == season)
            inSeason.append(episod);
    QVERIFY2(inSeason.size() >= 2, "the first season has two episodes or more");

    PlayerScreenState *state = openPlayer(QStringLiteral("episod"), inSeason.at(inSeason.size() - 2)->id());
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->duration() > 0, 20000);
    state->player()->seek(state->player()->state()->duration() - 2 * second);
    // It completes and the last episode of the season starts.
    QTRY_COMPARE_WITH_TIMEOUT(state->item().id(), inSeason.last()->id(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->queueAddress(), state->playAddress(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->playing(), 20000);
    // After the last one nothing follows.
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->duration() > 0, 20000);
    state->player()->seek(state->player()->state()->duration() - 2 * second);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->completed(), 20000);
    QTest::qWait(1500);
    QCOMPARE(state->item().id(), inSeason.last()->id());
    PlayerControlBarState *bar = controlBar(find(QStringLiteral("playerScreen")));
    QVERIFY(bar->status() != PlayerStatus::error);
    closeScreen();
}

void PlayerFlowTest::promptFollowsTheItemsProgress()
{
    // Episodes with progress 0.3 and 0.6 of the 20-second episode: the skip offers the new 60 %.
    EpisodsBloc &episods = m_app.get<EpisodsBloc>();
    QVERIFY2(!episods.state().episods.isEmpty(), "the series loaded by the episode case");
    const QString season = episods.state().seasons.value(episods.state().selectedSeasonIndex).number;
    EpisodList inSeason;
    for (const EpisodPtr &episod : episods.state().episods)
        if (episod->season() == season)
            inSeason.append(episod);
    QVERIFY(inSeason.size() >= 2);
    const EpisodPtr first = inSeason.at(0);
    const EpisodPtr next = inSeason.at(1);
    episods.addToContinueEpisods(first->seriesId() + ":" + first->id(), 0.3);
    episods.addToContinueEpisods(next->seriesId() + ":" + next->id(), 0.6);
    QTRY_VERIFY_WITH_TIMEOUT(first->progress == 0.3 && next->progress == 0.6, 5000);

    PlayerScreenState *state = openPlayer(QStringLiteral("episod"), first->id());
    QVERIFY(state);
    QQuickItem *time = waitFor(QStringLiteral("resumeTime"), 20000);
    QVERIFY(time);
    QCOMPARE(time->property("text").toString(), QStringLiteral("00:06"));
    QVERIFY(m_app.click(find(QStringLiteral("resumeCancel"))));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("resumeTime")), 5000);
    state->onSkip(true);
    QCOMPARE(state->item().id(), next->id());
    time = waitFor(QStringLiteral("resumeTime"), 20000);
    QVERIFY(time);
    QCOMPARE(time->property("text").toString(), QStringLiteral("00:12"));
    QVERIFY(m_app.click(find(QStringLiteral("resumeCancel"))));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("resumeTime")), 5000);
    closeScreen();

    // Every item is followed: a skip from one without progress onto one with progress prompts
    // for the new one, and only once the new file plays.
    ContentPtr plain, withProgress, picked;
    QHash<QString, ContentPtr> lastOfCategory;
    for (const ContentPtr &movie : contents().state().movies) {
        const ContentPtr before = lastOfCategory.value(movie->categoryId());
        if (before && before->progress == 0 && movie->progress == 0) {
            plain = before;
            withProgress = movie;
            break;
        }
        lastOfCategory.insert(movie->categoryId(), movie);
    }
    QVERIFY(plain && withProgress);
    for (const ContentPtr &movie : contents().state().movies)
        if (movie != plain && movie != withProgress && movie->progress == 0)
            picked = movie;
    QVERIFY(picked);
    contents().addToContinueMovies(withProgress->id(), 0.5);
    contents().addToContinueMovies(picked->id(), 0.2);
    QTRY_VERIFY_WITH_TIMEOUT(withProgress->progress == 0.5 && picked->progress == 0.2, 5000);
    state = openPlayer(QStringLiteral("movie"), plain->id());
    QVERIFY(state);
    MpvPlayer *player = state->player();
    QTRY_VERIFY_WITH_TIMEOUT(player->state()->playing() && player->state()->position() > 2 * second, 20000);
    // The next film's file is held back; a position of the film left arrives meanwhile.
    QVERIFY(setFault(QStringLiteral("slow:/movie/")));
    state->onSkip(true);
    QCOMPARE(state->item().id(), withProgress->id());
    QVERIFY(player->opening());
    emit player->state()->positionChanged(5 * second);
    QVERIFY(!state->promptShown());
    QVERIFY(setFault(QString()));
    QQuickItem *offered = waitFor(QStringLiteral("resumeTime"), 20000);
    QVERIFY(offered);
    // Half of the new 30-second film.
    QCOMPARE(offered->property("text").toString(), QStringLiteral("00:15"));
    QVERIFY(m_app.click(find(QStringLiteral("resumeCancel"))));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("resumeTime")), 5000);

    // A pick from the in-player search keeps the position of the film left and offers the
    // picked one's own progress.
    player->pause();
    player->seek(12 * second);
    QTRY_VERIFY_WITH_TIMEOUT(player->state()->position() / second == 12, 10000);
    state->pickItem(PlayedItem(ContentsType::movie, picked));
    QTRY_COMPARE_WITH_TIMEOUT(
        m_app.get<PlayerRepository>().continueWatchingPosition(ContentsType::movie, withProgress->id()), 0.4,
        5000);
    offered = waitFor(QStringLiteral("resumeTime"), 20000);
    QVERIFY(offered);
    QCOMPARE(offered->property("text").toString(), QStringLiteral("00:06"));
    closeScreen();
}

void PlayerFlowTest::trackChooserOffersTheLanguages()
{
    // Every film of the provider is the same file: two audio and two subtitle tracks.
    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), contents().state().movies.at(2)->id());
    QVERIFY(state);
    m_app.closeAllDialogs();
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->subtitleTracks().size() == 4, 20000);
    hover();
    QVERIFY(clickBarButton(QStringLiteral("playerSubtitle")));
    QVERIFY(waitFor(QStringLiteral("setSubtitleWidget")));
    QStringList labels;
    for (int i = 0; i < 4; ++i) {
        QQuickItem *entry = waitFor(QStringLiteral("trackEntry%1").arg(i));
        QVERIFY(entry);
        labels << entry->property("label").toString();
    }
    QCOMPARE(labels, (QStringList{"AUTO", "OFF", "ENG", "FRE"}));
    QCOMPARE(m_app.textOf(QStringLiteral("dialogTitle")), QStringLiteral("Subtitle"));
    shoot(QStringLiteral("player_track_chooser"));
    QVERIFY(m_app.click(find(QStringLiteral("trackEntry3"))));
    QVERIFY(m_app.click(find(QStringLiteral("trackOk"))));
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->subtitleTrack().language, QStringLiteral("fre"),
                              5000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("setSubtitleWidget")), 5000);
    closeScreen();
}

void PlayerFlowTest::trackChooserOkWithNothingSelected()
{
    QmlTrackChooser chooser(m_app.fixture().registry());
    TrackChooserRequest request;
    request.titleKey = QStringLiteral("audio_track");
    request.titleFallback = QStringLiteral("Audio Track");
    request.tracks = {MpvTrack::autoTrack(), MpvTrack::noTrack(), {"1", {}, "eng"}};
    request.selectedIndex = -1;
    request.height = 350;
    int confirmed = 0;
    chooser.chooseTrack(request, [&confirmed](int) { ++confirmed; });
    QVERIFY(waitFor(QStringLiteral("setSubtitleWidget")));
    for (int i = 0; i < 3; ++i) {
        QQuickItem *entry = waitFor(QStringLiteral("trackEntry%1").arg(i));
        QVERIFY(entry);
        QVERIFY(!entry->property("ticked").toBool());
    }
    QVERIFY(m_app.click(find(QStringLiteral("trackOk"))));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("setSubtitleWidget")), 5000);
    QTest::qWait(100);
    QCOMPARE(confirmed, 0);
}

void PlayerFlowTest::searchFiltersAndPicks()
{
    const ContentList &movies = contents().state().movies;
    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), movies.at(2)->id());
    QVERIFY(state);
    m_app.closeAllDialogs();
    hover();
    // The list button (its click is the same kind of button as the subtitle one above).
    hover();
    QVERIFY(waitFor(QStringLiteral("playerSearch")));
    controlBar(find(QStringLiteral("playerScreen")))->showSearch();
    QVERIFY(waitFor(QStringLiteral("playerSearchWidget")));
    QQuickItem *grid = waitFor(QStringLiteral("playerSearchGrid"));
    QVERIFY(grid);
    // Films of adult categories stay out until the parental PIN was entered in this session.
    QSet<QString> adult;
    for (const CategoryModel &category : contents().state().movieCategories) {
        if (UtilRepository::isAdult(category.title))
            adult.insert(category.id);
    }
    ContentList shown;
    for (const ContentPtr &movie : movies)
        if (!adult.contains(movie->categoryId()))
            shown.append(movie);
    QVERIFY(!adult.isEmpty() && shown.size() < movies.size());
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), int(shown.size()), 5000);
    shoot(QStringLiteral("player_search"));

    // Mixed case finds regardless of case.
    const ContentPtr wanted = shown.last();
    const QString word = wanted->title().split(' ').last();
    QString mixed;
    for (int i = 0; i < word.size(); ++i)
        mixed += i % 2 ? word.at(i).toLower() : word.at(i).toUpper();
    QVERIFY(m_app.click(find(QStringLiteral("searchField"))));
    m_app.typeText(mixed);
    int expected = 0;
    for (const ContentPtr &movie : shown)
        expected += movie->title().toLower().contains(word.toLower()) ? 1 : 0;
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), expected, 5000);
    QVERIFY(m_app.click(find(QStringLiteral("searchClear"))));
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), int(shown.size()), 5000);
    m_app.typeText(mixed);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), expected, 5000);

    // A pick closes the dialog and plays the picked movie.
    QQuickItem *tile = waitFor(QStringLiteral("playerSearchTile0"));
    QVERIFY(m_app.click(tile));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerSearchGrid")), 5000);
    QVERIFY(state->item().title().toLower().contains(word.toLower()));
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->queueAddress(), state->playAddress(), 10000);
    closeScreen();
}

void PlayerFlowTest::searchPicksAnEpisode()
{
    // The in-player search of an episode offers the episodes of the selected season.
    EpisodsBloc &episods = m_app.get<EpisodsBloc>();
    QVERIFY2(!episods.state().episods.isEmpty(), "the series loaded by the episode case");
    const QString season = episods.state().seasons.value(episods.state().selectedSeasonIndex).number;
    EpisodList inSeason;
    for (const EpisodPtr &episod : episods.state().episods)
        if (episod->season() == season)
            inSeason.append(episod);
    QVERIFY(inSeason.size() >= 2);
    // Opened on one without progress (no resume prompt over the search); the first is picked.
    // Every episode played earlier in the run kept its place, so the last one's is cleared.
    const EpisodPtr opened = inSeason.last();
    episods.addToContinueEpisods(opened->seriesId() + ":" + opened->id(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(opened->progress, 0.0, 5000);
    const EpisodPtr wanted = inSeason.first();

    PlayerScreenState *state = openPlayer(QStringLiteral("episod"), opened->id());
    QVERIFY(state);
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->queueAddress(), state->playAddress(), 10000);
    QQuickItem *screen = find(QStringLiteral("playerScreen"));
    controlBar(screen)->showSearch();
    QVERIFY(waitFor(QStringLiteral("playerSearchWidget")));
    QQuickItem *grid = waitFor(QStringLiteral("playerSearchGrid"));
    QVERIFY(grid);
    QTRY_COMPARE_WITH_TIMEOUT(grid->property("count").toInt(), int(inSeason.size()), 5000);
    // Four episode tiles to a row.
    QTRY_VERIFY(grid->property("cellWidth").toReal() > 0);
    QCOMPARE(qRound(grid->width() / grid->property("cellWidth").toReal()), 4);
    shoot(QStringLiteral("player_search_episodes"));

    QVERIFY(m_app.click(waitFor(QStringLiteral("playerSearchTile0"))));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerSearchGrid")), 5000);
    QCOMPARE(state->item().id(), wanted->id());
    QVERIFY(state->playAddress().endsWith("/series/" + QString(ProviderProcess::demoUser) + "/" +
                                          ProviderProcess::demoPassword + "/" + wanted->id() + "." +
                                          wanted->extension()));
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->queueAddress(), state->playAddress(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->playing(), 20000);
    QCOMPARE(controlBar(screen)->title(), wanted->title());
    closeScreen();
}

void PlayerFlowTest::fullScreenPageKeepsTheEngine()
{
    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), contents().state().movies.at(2)->id());
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->playing(), 20000);
    m_app.pressKey(Qt::Key_F);
    QVERIFY(waitFor(QStringLiteral("playerFullScreenVideo")));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->visibility() == QWindow::FullScreen, 5000);
    // Escape leaves full screen and keeps playing; a second one goes back.
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerFullScreenVideo")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->visibility() != QWindow::FullScreen, 5000);
    QVERIFY(find(QStringLiteral("playerScreen")));
    QVERIFY(!state->player()->isReleased());
    QTRY_VERIFY2_WITH_TIMEOUT(state->player()->state()->playing(), describe(state->player()).constData(),
                              5000);
    closeScreen();
}

void PlayerFlowTest::fullScreenKeepsTheKeyboardAfterADialog()
{
    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), contents().state().movies.at(2)->id());
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->subtitleTracks().size() == 4, 20000);
    m_app.pressKey(Qt::Key_F);
    QQuickItem *fullBar = waitFor(QStringLiteral("playerFullScreenBar"));
    QVERIFY(fullBar);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->visibility() == QWindow::FullScreen, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(fullBar->hasActiveFocus(), 5000);

    // The subtitle chooser of the full-screen bar, confirmed with OK.
    QVERIFY(clickBarButton(QStringLiteral("playerSubtitle")));
    QVERIFY(waitFor(QStringLiteral("setSubtitleWidget")));
    QVERIFY(m_app.click(find(QStringLiteral("trackOk"))));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("setSubtitleWidget")), 5000);
    // The keyboard is back on the page: Escape leaves full screen and the film plays on.
    QTRY_VERIFY_WITH_TIMEOUT(fullBar->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->visibility() != QWindow::FullScreen, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerFullScreenVideo")), 5000);
    QVERIFY(find(QStringLiteral("playerScreen")));

    // A screen closed while in full screen takes full screen with it.
    m_app.pressKey(Qt::Key_F);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->visibility() == QWindow::FullScreen, 5000);
    state->goBack();
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerScreen")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.window()->visibility() != QWindow::FullScreen, 5000);
}

void PlayerFlowTest::volumeSliderLeavesTheArrowKeys()
{
    PlayerScreenState *state = openPlayer(QStringLiteral("movie"), contents().state().movies.at(2)->id());
    QVERIFY(state);
    m_app.closeAllDialogs();
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->playing(), 20000);
    // A click a quarter down the slider sets three quarters of the range.
    hover();
    QQuickItem *slider = waitFor(QStringLiteral("playerVolumeSlider"));
    QVERIFY(slider);
    QTRY_VERIFY_WITH_TIMEOUT(slider->isVisible() && slider->height() > 0, 5000);
    const QPoint target = slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 4)).toPoint();
    QTest::mouseMove(m_app.window(), target);
    QTest::mouseClick(m_app.window(), Qt::LeftButton, {}, target);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->volume() > 110, 5000);
    const double clicked = state->player()->state()->volume();
    QVERIFY(clicked <= 190);
    QVERIFY(!find(QStringLiteral("playerVolumeSlider"))->hasActiveFocus());
    // The arrow keys still step the volume by 10.
    m_app.pressKey(Qt::Key_Up);
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->volume(), clicked + 10, 5000);
    m_app.pressKey(Qt::Key_Down);
    m_app.pressKey(Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(state->player()->state()->volume(), clicked - 10, 5000);
    closeScreen();
}

void PlayerFlowTest::routesOpenTheirStreamOnce_data()
{
    QTest::addColumn<bool>("film");
    QTest::addRow("film") << true;
    QTest::addRow("live channel") << false;
}

// The opener starts the stream while the screen is built; the screen takes that engine over and
// asks for nothing again.
void PlayerFlowTest::routesOpenTheirStreamOnce()
{
    QFETCH(bool, film);
    m_app.provider().playRequests(true);
    const QString id = QString::number(film ? ProviderProcess::firstMovieId : ProviderProcess::secondChannelId);
    MpvPlayer *player = nullptr;
    QString address;
    if (film) {
        PlayerScreenState *state = openPlayer(QStringLiteral("movie"), id);
        QVERIFY(state);
        player = state->player();
        address = state->playAddress();
    } else {
        ChannelPlayerState *state = openChannel(QStringLiteral("channel"), id);
        QVERIFY(state);
        player = state->player();
        QTRY_VERIFY(!state->playAddress().isEmpty());
        address = state->playAddress();
    }
    QVERIFY(player);
    QTRY_VERIFY_WITH_TIMEOUT(player->state()->playing() && !player->state()->buffering(), 20000);
    QCOMPARE(player->state()->queueAddress(), address);
    const QString path = QUrl(address).path();
    const QStringList asked = m_app.provider().playRequests();
    QCOMPARE(std::count_if(asked.cbegin(), asked.cend(), [&](const QString &target) { return target.startsWith(path); }),
             1);
    closeScreen();
}

void PlayerFlowTest::liveChannelPlaysWithoutNoSignal()
{
    ChannelPlayerState *state =
        openChannel(QStringLiteral("channel"), QString::number(ProviderProcess::secondChannelId));
    QVERIFY(state);
    QQuickItem *screen = find(QStringLiteral("channelPlayerScreen"));
    PlayerControlBarState *bar = controlBar(screen);
    QVERIFY(bar);
    QTRY_COMPARE_WITH_TIMEOUT(bar->status(), PlayerStatus::playing, 20000);
    const qint64 duration = state->player()->state()->duration();
    qInfo() << "live MPEG-TS: libmpv reports a duration of" << duration << "us";
    hover();
    QVERIFY(waitFor(QStringLiteral("playerLiveBar")));
    shoot(QStringLiteral("player_live_bar"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 40000) {
        QVERIFY2(bar->status() != PlayerStatus::error, "no-signal picture on a playing live stream");
        QVERIFY(!find(QStringLiteral("nosignalWidget")));
        QTest::qWait(250);
    }
    QCOMPARE(bar->status(), PlayerStatus::playing);
    closeScreen();
}

void PlayerFlowTest::liveHlsShowsItsWindowWithoutSeeking()
{
    PlayerRepository &repository = m_app.get<PlayerRepository>();
    const PlaybackAccount account = repository.playbackAccount();
    PlaybackAccount hls = account;
    hls.streamFormat = QStringLiteral("m3u8");
    repository.setPlaybackAccount(hls);
    ChannelPlayerState *state =
        openChannel(QStringLiteral("channel"), QString::number(ProviderProcess::secondChannelId));
    repository.setPlaybackAccount(account);
    QVERIFY(state);
    QVERIFY(state->playAddress().endsWith(".m3u8"));
    PlayerControlBarState *bar = controlBar(find(QStringLiteral("channelPlayerScreen")));
    QTRY_COMPARE_WITH_TIMEOUT(bar->status(), PlayerStatus::playing, 20000);
    // libmpv gives a live HLS stream the length of its window, which it cannot seek in.
    QTRY_VERIFY_WITH_TIMEOUT(bar->seekLength() > 0, 10000);
    bar->tick();
    qInfo() << "live HLS:" << bar->positionText() << "seekable" << bar->seekable();
    QVERIFY(!bar->seekable());
    const QString address = state->player()->state()->queueAddress();
    m_app.pressKey(Qt::Key_Right);
    QTest::qWait(500);
    QCOMPARE(bar->status(), PlayerStatus::playing);
    QCOMPARE(state->player()->state()->queueAddress(), address);
    QVERIFY(!state->player()->state()->completed());
    closeScreen();
}

void PlayerFlowTest::watchdogUnderSlowAndHang_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");
    QTest::addRow("slow") << "slow:/live/"
                          << "recovers";
    QTest::addRow("hang") << "hang:/live/"
                          << "no signal after 21 buffering ticks";
    QTest::addRow("refused") << "500:/live/"
                             << "no signal after three retries";
}

void PlayerFlowTest::watchdogUnderSlowAndHang()
{
    QFETCH(QString, fault);
    QFETCH(QString, outcome);
    QVERIFY(setFault(fault));
    ChannelPlayerState *state =
        openChannel(QStringLiteral("channel"), QString::number(ProviderProcess::firstChannelId));
    QVERIFY(state);
    PlayerControlBarState *bar = controlBar(find(QStringLiteral("channelPlayerScreen")));
    QVERIFY(bar);
    bar->setAutoTick(false);
    if (outcome == QLatin1String("no signal after three retries")) {
        // The refused stream has stopped: each tick asks the owner for a retry, three times,
        // and the next one shows the no-signal picture.
        QTRY_VERIFY_WITH_TIMEOUT(!state->player()->state()->lastError().isEmpty(), 15000);
        QVERIFY(!state->player()->state()->playing() && !state->player()->state()->buffering());
        bar->setHasRetry(true);
        QSignalSpy retries(bar, &PlayerControlBarState::retryRequested);
        PlaybackCounters::resetOf(state->player());
        for (int i = 0; i < 3; ++i) {
            bar->tick();
            QVERIFY(bar->status() != PlayerStatus::error);
            QCOMPARE(retries.count(), i + 1);
        }
        bar->tick();
        QCOMPARE(bar->status(), PlayerStatus::error);
        QCOMPARE(retries.count(), 3);
        QVERIFY(waitFor(QStringLiteral("nosignalWidget")));
        setFault(QString());
        closeScreen();
        return;
    }
    PlaybackCounters::resetOf(state->player());
    // 25 ticks, each as soon as the previous one has run; the stream gets 150 ms between them.
    QList<PlayerStatus> seen;
    for (int i = 0; i < 25; ++i) {
        QTest::qWait(150);
        bar->tick();
        seen << bar->status();
    }
    if (outcome == QLatin1String("recovers")) {
        // Loading first, never the no-signal picture, and playing in the end.
        QCOMPARE(seen.first(), PlayerStatus::buffering);
        QTRY_VERIFY_WITH_TIMEOUT((bar->tick(), bar->status() == PlayerStatus::playing), 15000);
        QVERIFY(!seen.contains(PlayerStatus::error));
    } else {
        for (int i = 0; i < 21; ++i)
            QCOMPARE(seen.at(i), PlayerStatus::buffering);
        QCOMPARE(seen.at(21), PlayerStatus::error);
        QVERIFY(waitFor(QStringLiteral("nosignalWidget")));
    }
    setFault(QString());
    closeScreen();
}

void PlayerFlowTest::catchUpSkipOntoAProgrammeWithoutArchive()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const ProgramList programmes{
        {"p1", "One", QString::number(now - 7200), QString::number(now - 3600), true},
        {"p2", "Two", QString::number(now - 3600), QString::number(now - 1800), false},
    };
    contents().updatePrograms(programmes);
    contents().selectProgram(0);
    QTRY_COMPARE_WITH_TIMEOUT(contents().state().selectedProgramIndex, 0, 5000);

    ChannelPlayerState *state =
        openChannel(QStringLiteral("program"), QString::number(ProviderProcess::firstChannelId));
    QVERIFY(state);
    QVERIFY(state->playAddress().contains("/streaming/timeshift.php?"));
    const QString address = state->playAddress();
    QSignalSpy toasts(m_app.shell().toasts(), &ToastQueue::shown);
    state->onProgramSkip(true);
    QTRY_VERIFY_WITH_TIMEOUT(!toasts.isEmpty(), 10000);
    QCOMPARE(toasts.last().first().toString(), QStringLiteral("Unavailable to play the program"));
    QCOMPARE(contents().state().selectedProgramIndex, 0);
    QCOMPARE(state->playAddress(), address);
    // Previous at the first programme does nothing.
    state->onProgramSkip(false);
    QCOMPARE(contents().state().selectedProgramIndex, 0);
    closeScreen();
}

void PlayerFlowTest::sharedEngineSurvivesPreviewAndFullWindow()
{
    // The live screen's own engine, given to the channel player; closing the full window must
    // not release it, and opening again with the same channel does not restart the stream.
    MpvPlayer shared;
    ChannelPlayerState *state =
        openChannel(QStringLiteral("channel"), QString::number(ProviderProcess::secondChannelId), &shared);
    QVERIFY(state);
    QCOMPARE(state->player(), &shared);
    QTRY_VERIFY_WITH_TIMEOUT(shared.state()->playing() && shared.state()->position() > 0, 20000);
    const QString address = shared.state()->queueAddress();
    closeScreen();
    QVERIFY(!shared.isReleased());
    QVERIFY(shared.state()->playing());

    QSignalSpy opened(shared.state(), &MpvPlayerState::playbackStarted);
    state =
        openChannel(QStringLiteral("channel"), QString::number(ProviderProcess::secondChannelId), &shared);
    QVERIFY(state);
    QTest::qWait(1000);
    QCOMPARE(shared.state()->queueAddress(), address);
    QCOMPARE(opened.count(), 0);
    QVERIFY(state->playAddress().isEmpty());
    closeScreen();
    QVERIFY(!shared.isReleased());
}

void PlayerFlowTest::channelBackAndForthWithinOneTurn()
{
    const QString first = QString::number(ProviderProcess::firstChannelId);
    const QString second = QString::number(ProviderProcess::secondChannelId);
    ChannelPlayerState *state = openChannel(QStringLiteral("channel"), first);
    QVERIFY(state);
    MpvPlayerState *engine = state->player()->state();
    QTRY_VERIFY_WITH_TIMEOUT(engine->playing(), 20000);
    const QString firstAddress = state->playAddress();
    QVERIFY(!firstAddress.isEmpty());

    // A, B and A again before the engine has taken B: A is asked for again and stays.
    state->setChannelId(second);
    QVERIFY(state->playAddress() != firstAddress);
    state->setChannelId(first);
    QCOMPARE(state->playAddress(), firstAddress);
    QCOMPARE(state->player()->requestedAddress(), firstAddress);
    QSignalSpy started(engine, &MpvPlayerState::playbackStarted);
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() && !state->player()->opening(), 20000);
    QCOMPARE(engine->queueAddress(), firstAddress);
    QTRY_VERIFY_WITH_TIMEOUT(engine->playing(), 20000);
    closeScreen();
}

QTEST_MAIN(PlayerFlowTest)
#include "tst_player_flow.moc"
