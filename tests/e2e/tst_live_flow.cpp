// The live channels screen in the real app against the local provider, and the chain from a
// live preview to a catch-up programme played from the guide.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "channels/channel_player_state.h"
#include "channels/channel_prebuffer.h"
#include "guide/guide_grid_state.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_player_state.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"
#include "support/picture_check.h"
#include "player/live_timeshift.h"
#include "player/player_control_bar_state.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/recording/recording_library.h"
#include "repositories/recording/stream_recorder.h"
#include "repositories/util/util_repository.h"
#include "shared/config/settings.h"
#include "support/media_fixture.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

class LiveFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void liveScreenShowsTheCatalogue();
    void keyboardReachesTheChannels();
    void searchBoxNarrowsTheChannels();
    void escapeLeavesForHome();
    void guideGridReadsTheAccountGuide();
    void livePreviewToACatchUpProgramme();
    void nextChannelIsPlayedAhead();
    void coveredPreviewStaysQuiet();
    void pauseRewindAndRecordLive();
    void recordsAPacedChannelUntilTheSecondR();

private:
    QObject *liveState() const;
    // From the home screen into Live TV until the preview plays its first channel; null on
    // the way there failing.
    ChannelPlayerState *openLivePreview();
    // Scrolls the list until its row `row` (named `name`) lies wholly inside it; null when it
    // does not get there.
    QQuickItem *rowInView(const QString &list, int row, const QString &name) const;
    // Whether the provider was asked for a play target containing `part`.
    bool providerSaw(const QString &part);

    AppDriver m_app;
    QTemporaryDir m_recordings;
};

QObject *LiveFlowTest::liveState() const
{
    QQuickItem *screen = m_app.find(QStringLiteral("channelsScreen"));
    return screen ? screen->findChild<QObject *>(QStringLiteral("channelsState")) : nullptr;
}

ChannelPlayerState *LiveFlowTest::openLivePreview()
{
    if (!m_app.click(m_app.find(QStringLiteral("homeButton0"))) ||
        !m_app.waitFor(QStringLiteral("channelsScreen")))
        return nullptr;
    if (!QTest::qWaitFor([this] { return liveState() && liveState()->property("hasChannel").toBool(); },
                         10000))
        return nullptr;
    auto *preview = m_app.find(QStringLiteral("livePlayer"))
                        ->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState"));
    const bool playing = preview && QTest::qWaitFor(
                                        [preview] {
                                            MpvPlayer *engine = preview->player();
                                            return engine && engine->state()->playing();
                                        },
                                        30000);
    return playing ? preview : nullptr;
}

QQuickItem *LiveFlowTest::rowInView(const QString &list, int row, const QString &name) const
{
    QQuickItem *item = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            QQuickItem *view = m_app.find(list);
            if (!view)
                return false;
            // ListView.Contain
            QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 4));
            item = m_app.find(name);
            if (!item)
                return false;
            const QRectF inView = item->mapRectToItem(view, QRectF(0, 0, item->width(), item->height()));
            return inView.top() >= 0 && inView.bottom() <= view->height() + 0.5;
        },
        10000);
    return shown ? item : nullptr;
}

bool LiveFlowTest::providerSaw(const QString &part)
{
    const QStringList seen = m_app.provider().playRequests();
    return std::any_of(seen.cbegin(), seen.cend(),
                       [&](const QString &target) { return target.contains(part); });
}

void LiveFlowTest::initTestCase()
{
    const QString recordings = m_recordings.path();
    QVERIFY2(m_app.start({}, [recordings](Settings &settings) { settings.recordingsDirectory = recordings; }),
             qPrintable(m_app.errorString()));
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen"), 60000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("splashScreen")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.get<ContentBloc>().state().status == ContentProcessStatus::LOADED, 60000);
}

void LiveFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void LiveFlowTest::liveScreenShowsTheCatalogue()
{
    QVERIFY(m_app.click(m_app.find(QStringLiteral("homeButton0"))));
    QVERIFY(m_app.waitFor(QStringLiteral("channelsScreen")));
    QObject *state = liveState();
    QVERIFY(state);
    // The first channel of "all" is selected at once.
    QTRY_VERIFY_WITH_TIMEOUT(state->property("hasChannel").toBool(), 10000);
    QVERIFY(m_app.waitFor(QStringLiteral("liveChannel0")));
    QVERIFY(!m_app.textOf(QStringLiteral("liveChannelName")).isEmpty());
    // The preview plays the first channel's live address at once.
    QObject *player = m_app.find(QStringLiteral("livePlayer"));
    QVERIFY(player);
    QObject *playerState = player->findChild<QObject *>(QStringLiteral("channelPlayerState"));
    QVERIFY(playerState);
    QTRY_VERIFY_WITH_TIMEOUT(
        playerState->property("playAddress").toString().contains(QStringLiteral("/live/")), 10000);
    m_app.shoot(QStringLiteral("live"));

    // A click on another channel selects it; a second click opens the full window.
    QQuickItem *second = m_app.find(QStringLiteral("liveChannel1"));
    QVERIFY(m_app.click(second));
    QTRY_COMPARE(state->property("selectedChannelIndex").toInt(), 1);
    QVERIFY(m_app.click(m_app.find(QStringLiteral("liveChannel1"))));
    QTRY_VERIFY(state->property("fullWindow").toBool());
    const QString address = playerState->property("playAddress").toString();
    m_app.shoot(QStringLiteral("live_full_window"));
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(state->property("listsShown").toBool());
    // Back in the lists, the same stream plays on without a new open.
    QCOMPARE(playerState->property("playAddress").toString(), address);
}

void LiveFlowTest::keyboardReachesTheChannels()
{
    QObject *state = liveState();
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("channelsScreen"))->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Down);
    QCOMPARE(state->property("focusRegion").toInt(), 1);
    m_app.pressKey(Qt::Key_Down);
    m_app.pressKey(Qt::Key_Return);
    QTRY_COMPARE(state->property("selectedChannelIndex").toInt(), 2);
    m_app.pressKey(Qt::Key_Left);
    QCOMPARE(state->property("focusRegion").toInt(), 0);
    m_app.shoot(QStringLiteral("live_keyboard"));
}

void LiveFlowTest::searchBoxNarrowsTheChannels()
{
    QObject *state = liveState();
    QVERIFY(state);
    QObject *channels = state->property("channels").value<QObject *>();
    QVERIFY(channels);
    const int all = channels->property("count").toInt();
    QVERIFY(all > 1);
    QQuickItem *search = m_app.find(QStringLiteral("liveSearch"));
    QVERIFY(m_app.click(search));
    QTRY_VERIFY_WITH_TIMEOUT(search->property("input").value<QQuickItem *>()->hasActiveFocus(), 5000);
    m_app.typeText(QStringLiteral("zzzz"));
    QTRY_COMPARE_WITH_TIMEOUT(channels->property("count").toInt(), 0, 5000);
    QCOMPARE(state->property("searchText").toString(), QStringLiteral("zzzz"));
    m_app.shoot(QStringLiteral("live_search"));
    // The clear icon empties the box and brings every channel back.
    QVERIFY(m_app.click(m_app.find(QStringLiteral("searchClear"))));
    QTRY_COMPARE_WITH_TIMEOUT(channels->property("count").toInt(), all, 5000);
    QCOMPARE(search->property("text").toString(), QString());
    // Down leaves the box for the lists, so Escape below reaches the screen.
    m_app.pressKey(Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("channelsScreen"))->hasActiveFocus(), 5000);
}

void LiveFlowTest::escapeLeavesForHome()
{
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
    QTRY_COMPARE(m_app.get<ContentBloc>().state().selectedChannelCategoryIndex, 0);
}

// The account's whole guide ("xmltv.php") is stored after the catalogue; the grid, opened by its
// button, finds the channels in it by their epg_channel_id. Shift with the wheel moves through
// time; Home comes back to the present.
void LiveFlowTest::guideGridReadsTheAccountGuide()
{
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    ContentRepository &repository = m_app.get<ContentRepository>();
    QTRY_VERIFY_WITH_TIMEOUT(repository.currentGuideId() != 0, 30000);
    QVERIFY(m_app.click(m_app.find(QStringLiteral("homeButton0"))));
    QVERIFY(m_app.waitFor(QStringLiteral("channelsScreen")));
    QObject *live = liveState();
    QTRY_VERIFY_WITH_TIMEOUT(live->property("hasChannel").toBool(), 10000);
    QVERIFY(m_app.click(m_app.find(QStringLiteral("liveGuideButton"))));
    QQuickItem *grid = m_app.waitFor(QStringLiteral("guideGrid"));
    QVERIFY(grid);
    QObject *guide = grid->findChild<QObject *>(QStringLiteral("guideState"));
    QTRY_VERIFY(guide->property("isOpen").toBool() && grid->hasActiveFocus());
    QCOMPARE(guide->property("focusKind").toInt(), int(GuideGridState::OnAir));
    const ChannelPtr channel =
        m_app.get<ContentBloc>().channelById(live->property("selectedChannelId").toString());
    QVERIFY(channel && !channel->epgChannelId().isEmpty());
    QCOMPARE(repository.guideStore().channelKey(repository.currentGuideId(), channel->epgChannelId(), {}),
             channel->epgChannelId());
    m_app.shoot(QStringLiteral("guide_grid_account"));
    // Keys the grid has no use for stay with it: a number typed over it is not a channel number
    // for the screen under it, nor Space a pause of the preview.
    const QString shownChannel = live->property("selectedChannelId").toString();
    m_app.pressKey(Qt::Key_2);
    m_app.pressKey(Qt::Key_Space);
    QCOMPARE(live->property("typedNumber").toString(), QString());
    QCOMPARE(live->property("selectedChannelId").toString(), shownChannel);
    QVERIFY(guide->property("isOpen").toBool() && grid->hasActiveFocus());

    // Shift and the wheel: half an hour later per notch.
    const double viewStart = guide->property("viewStart").toDouble();
    QQuickItem *rows = m_app.find(QStringLiteral("guideRows"));
    QVERIFY(rows);
    const QPointF inside = rows->mapToScene(QPointF(rows->width() / 2, 20));
    QWheelEvent wheel(inside, inside, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ShiftModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(rows->window(), &wheel);
    QTRY_COMPARE(guide->property("viewStart").toDouble(), viewStart + 1800);
    m_app.pressKey(Qt::Key_Home);
    QTRY_COMPARE(guide->property("viewStart").toDouble(), viewStart);

    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!guide->property("isOpen").toBool());
    // "/" from the lists opens the one search; Escape comes back to them.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("channelsScreen"))->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Slash);
    QVERIFY(m_app.waitFor(QStringLiteral("searchScreen")));
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("searchScreen")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("channelsScreen"))->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
}

void LiveFlowTest::livePreviewToACatchUpProgramme()
{
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    // Only what this chain asks for counts.
    m_app.provider().playRequests(true);

    // Live TV: the first channel plays in the preview, from its live address at the provider.
    QVERIFY(m_app.click(m_app.find(QStringLiteral("homeButton0"))));
    QVERIFY(m_app.waitFor(QStringLiteral("channelsScreen")));
    QObject *state = liveState();
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(state->property("hasChannel").toBool(), 10000);
    const QString channelId = state->property("selectedChannelId").toString();
    QVERIFY(!channelId.isEmpty());
    QString firstRow;
    QMetaObject::invokeMethod(state->property("channels").value<QObject *>(), "idAt",
                              Q_RETURN_ARG(QString, firstRow), Q_ARG(int, 0));
    QCOMPARE(channelId, firstRow);
    auto *preview = m_app.find(QStringLiteral("livePlayer"))
                        ->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState"));
    QVERIFY(preview);
    QVERIFY(preview->player());
    MpvPlayerState *engine = preview->player()->state();
    QTRY_VERIFY_WITH_TIMEOUT(engine->playing(), 30000);
    const QString liveTarget = QStringLiteral("/live/%1/%2/%3.")
                                   .arg(ProviderProcess::demoUser, ProviderProcess::demoPassword, channelId);
    QVERIFY(preview->playAddress().contains(liveTarget));
    QTRY_VERIFY_WITH_TIMEOUT(providerSaw(liveTarget), 10000);

    // The full window plays the same stream on the same engine; back keeps it playing.
    QVERIFY(m_app.click(m_app.find(QStringLiteral("livePlayer"))));
    QTRY_VERIFY_WITH_TIMEOUT(state->property("fullWindow").toBool(), 5000);
    // The full window draws the stream, without the loading mark once the picture moves.
    auto *video =
        m_app.find(QStringLiteral("livePlayer"))->findChild<MpvVideoItem *>(QStringLiteral("playerVideo"));
    QVERIFY(video);
    // Offscreen the picture goes through the software renderer, which counts its frames.
    if (MpvSwRenderItem *renderer = video->softwareRenderer()) {
        const int framesBefore = renderer->framesRendered();
        QTRY_VERIFY_WITH_TIMEOUT(renderer->framesRendered() > framesBefore, 15000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("loadingWidget")), 20000);
    QVERIFY(!m_app.find(QStringLiteral("nosignalWidget")));
    QVERIFY(m_app.shoot(QStringLiteral("live_chain_full_window")));
    QCOMPARE(preview->player()->state(), engine);
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(state->property("listsShown").toBool(), 5000);
    QVERIFY(!state->property("fullWindow").toBool());
    QCOMPARE(state->property("selectedChannelId").toString(), channelId);
    QVERIFY(preview->playAddress().contains(liveTarget));
    const qint64 position = engine->position();
    QTRY_VERIFY_WITH_TIMEOUT(engine->playing() && engine->position() > position, 15000);

    // Home, then Replay: the first archived channel's guide.
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
    QVERIFY(m_app.click(m_app.find(QStringLiteral("homeButton2"))));
    QVERIFY(m_app.waitFor(QStringLiteral("replyScreen")));
    QVERIFY(m_app.click(m_app.waitFor(QStringLiteral("replyChannel0"))));
    QQuickItem *guide = m_app.waitFor(QStringLiteral("replyProgramScreen"));
    QVERIFY(guide);
    QObject *programState = guide->findChild<QObject *>(QStringLiteral("replyProgramState"));
    QVERIFY(programState);
    QTRY_VERIFY_WITH_TIMEOUT(programState->property("loaded").toBool(), 15000);
    const QString archivedChannel = programState->property("channelId").toString();

    // The days run from midnight, so just after midnight today has nothing archived yet: a
    // click on each earlier day until one holds a programme with an archive.
    QObject *programmes = programState->property("programs").value<QObject *>();
    const auto archivedRow = [&] {
        for (int i = 0; i < programmes->property("count").toInt(); ++i) {
            QString badge;
            QMetaObject::invokeMethod(programState, "badgeAt", Q_RETURN_ARG(QString, badge), Q_ARG(int, i));
            if (badge == QStringLiteral("archive"))
                return i;
        }
        return -1;
    };
    for (int day = programState->property("selectedDay").toInt(); archivedRow() < 0 && day > 0;) {
        --day;
        QQuickItem *dayItem =
            rowInView(QStringLiteral("replyDays"), day, QStringLiteral("replyDay%1").arg(day));
        QVERIFY(dayItem);
        QVERIFY(m_app.click(dayItem));
        QTRY_COMPARE_WITH_TIMEOUT(programState->property("selectedDay").toInt(), day, 5000);
    }
    const int row = archivedRow();
    QVERIFY2(row >= 0, "no day of the guide holds an archived programme");
    QQuickItem *programme =
        rowInView(QStringLiteral("replyPrograms"), row, QStringLiteral("replyProgram%1").arg(row));
    QVERIFY(programme);
    QVERIFY(m_app.shoot(QStringLiteral("live_chain_programmes")));

    // The programme plays from the catch-up address of the provider.
    QVERIFY(m_app.click(programme));
    QQuickItem *playerScreen = m_app.waitFor(QStringLiteral("channelPlayerScreen"), 15000);
    QVERIFY(playerScreen);
    auto *catchUp = playerScreen->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState"));
    QVERIFY(catchUp);
    QVERIFY(catchUp->catchUp());
    QCOMPARE(catchUp->channelId(), archivedChannel);
    QVERIFY(catchUp->playAddress().contains(QStringLiteral("/streaming/timeshift.php?")));
    QTRY_VERIFY_WITH_TIMEOUT(providerSaw(QStringLiteral("/streaming/timeshift.php?")), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(catchUp->player() && catchUp->player()->state()->playing(), 30000);
    QVERIFY(m_app.shoot(QStringLiteral("live_chain_catch_up")));

    // Back out to the home screen.
    const auto home = [this] {
        return m_app.find(QStringLiteral("homeScreen")) &&
               !m_app.find(QStringLiteral("channelPlayerScreen")) &&
               !m_app.find(QStringLiteral("replyProgramScreen")) &&
               !m_app.find(QStringLiteral("replyScreen"));
    };
    for (int i = 0; i < 5 && !home(); ++i) {
        m_app.pressKey(Qt::Key_Escape);
        (void)QTest::qWaitFor(home, 3000);
    }
    QVERIFY(home());
}

// The channel Next would play is asked for while the shown one plays, and PageDown hands its
// engine to the view; a panel refusing the second stream, the setting "off" and an account
// limited to one stream each leave a single stream open, and Next still plays.
void LiveFlowTest::nextChannelIsPlayedAhead()
{
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    PlayerRepository &repository = m_app.get<PlayerRepository>();
    // The provider's login allows two streams.
    QCOMPARE(repository.playbackAccount().maxConnections, 2);
    const auto liveTarget = [](const QString &id) {
        return QStringLiteral("/live/%1/%2/%3.")
            .arg(ProviderProcess::demoUser, ProviderProcess::demoPassword, id);
    };
    m_app.provider().playRequests(true);
    ChannelPlayerState *preview = openLivePreview();
    QVERIFY(preview);
    QObject *state = liveState();
    const QString shownId = state->property("selectedChannelId").toString();
    const QString neighbour = state->property("neighbourChannelId").toString();
    QVERIFY(!neighbour.isEmpty() && neighbour != shownId);

    // Asked for while the shown channel plays, before any key: two streams are open.
    QTRY_VERIFY_WITH_TIMEOUT(preview->prebufferAddress().contains(liveTarget(neighbour)), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(providerSaw(liveTarget(neighbour)), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app.provider().openStreams().size(), 2, 10000);
    MpvPlayer *shown = preview->player();
    MpvPlayer *ahead = preview->prebuffer()->hidden();
    QVERIFY(ahead && ahead != shown);
    QTRY_VERIFY_WITH_TIMEOUT(ahead->state()->playing(), 15000);

    // PageDown in the full window: the engine that played ahead is shown, within the key.
    QVERIFY(m_app.click(m_app.find(QStringLiteral("livePlayer"))));
    QTRY_VERIFY_WITH_TIMEOUT(state->property("fullWindow").toBool(), 5000);
    auto *video =
        m_app.find(QStringLiteral("livePlayer"))->findChild<MpvVideoItem *>(QStringLiteral("playerVideo"));
    QVERIFY(video);
    QCOMPARE(video->renderPath(), AppDriver::openGlRun() ? u"opengl"_s : u"software"_s);
    const int framesBefore = video->framesRendered();
    QSignalSpy windowFrames(m_app.window(), &QQuickWindow::frameSwapped);
    m_app.pressKey(Qt::Key_PageDown);
    QCOMPARE(state->property("selectedChannelId").toString(), neighbour);
    QCOMPARE(preview->player(), ahead);
    QCOMPARE(video->player(), ahead);
    QVERIFY(ahead->requestedAddress().contains(liveTarget(neighbour)));
    // The neighbour's picture is there with the window's next frames: nothing is rebuilt for the
    // view that takes the engine over (a rebuilt video chain stays black until a key frame).
    QTRY_VERIFY_WITH_TIMEOUT(windowFrames.count() >= 2, 5000);
    QVERIFY2(litPoints(m_app.window()->grabWindow(), video) >= 5, "the neighbour's picture is black");
    QTRY_VERIFY_WITH_TIMEOUT(video->framesRendered() > framesBefore, 5000);
    // The change stays in the full window, and the next PageDown changes channel again.
    QVERIFY(state->property("fullWindow").toBool());
    // The stream shown until then closes; its engine plays the next neighbour ahead.
    const auto openPaths = [this] { return m_app.provider().openStreams().join(u' '); };
    QTRY_VERIFY_WITH_TIMEOUT(!openPaths().contains(liveTarget(shownId)), 10000);
    const QString next = state->property("neighbourChannelId").toString();
    QVERIFY(!next.isEmpty() && next != neighbour);
    QTRY_VERIFY_WITH_TIMEOUT(preview->prebufferAddress().contains(liveTarget(next)), 15000);
    QCOMPARE(preview->prebuffer()->hidden(), shown);
    // The watchdog counts for the stream shown: nothing to retry, no lost signal.
    QTRY_VERIFY_WITH_TIMEOUT(ahead->state()->playing(), 5000);
    QCOMPARE(PlaybackCounters::of(ahead)->retries, 0);
    QVERIFY(!m_app.find(QStringLiteral("nosignalWidget")));
    QVERIFY(m_app.shoot(QStringLiteral("live_prebuffered_next")));
    // Some seconds on, for the watchdog: still the full window, with no retry asked for.
    QSignalSpy retried(m_app.find(QStringLiteral("livePlayer")), SIGNAL(retryRequested()));
    QTest::qWait(3000);
    QCOMPARE(retried.count(), 0);
    QVERIFY(state->property("fullWindow").toBool());

    // A panel that refuses the second stream: pre-buffering stops for the playlist, silently,
    // and Next still plays, from a single stream.
    QTRY_VERIFY_WITH_TIMEOUT(preview->prebuffer()->hidden()->state()->playing(), 15000);
    QVERIFY(!m_app.provider().control(QStringLiteral("/control/streams?limit=1")).isEmpty());
    const auto changeAndWait = [&](QString *changedTo) {
        m_app.pressKey(Qt::Key_PageDown);
        *changedTo = state->property("selectedChannelId").toString();
        return QTest::qWaitFor(
            [&] {
                MpvPlayer *engine = preview->player();
                return engine->requestedAddress().contains(liveTarget(*changedTo)) &&
                       engine->state()->playing() && !engine->state()->buffering();
            },
            20000);
    };
    QString current;
    QVERIFY(changeAndWait(&current)); // the neighbour held is handed over; the next one is refused
    QTRY_VERIFY_WITH_TIMEOUT(!preview->prebuffer()->enabled(), 15000);
    QVERIFY(preview->prebufferAddress().isEmpty());
    QVERIFY(changeAndWait(&current)); // a plain open
    QTRY_COMPARE_WITH_TIMEOUT(m_app.provider().openStreams().size(), 1, 20000);
    QVERIFY(!m_app.find(QStringLiteral("nosignalWidget")));
    QVERIFY(!m_app.provider().control(QStringLiteral("/control/streams?limit=0")).isEmpty());
    ChannelPrebuffer::forgetTurnedOff();

    // "off", and an account allowing one stream: never a second stream.
    Settings &settings = m_app.get<Settings>();
    const PlaybackAccount account = repository.playbackAccount();
    PlaybackAccount single = account;
    single.maxConnections = 1;
    for (const bool off : {true, false}) {
        if (off)
            settings.prebufferChannels = QStringLiteral("off");
        else
            repository.setPlaybackAccount(single);
        m_app.provider().playRequests(true);
        QVERIFY(changeAndWait(&current));
        // The look for a neighbour runs on the loop's next turn after the first picture.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(preview->prebufferAddress().isEmpty());
        const QStringList asked = m_app.provider().playRequests();
        QVERIFY2(std::all_of(asked.cbegin(), asked.cend(),
                             [&](const QString &target) { return target.contains(liveTarget(current)); }),
                 qPrintable(asked.join(u' ')));
        QCOMPARE(m_app.provider().openStreams().size(), 1);
        settings.prebufferChannels = QStringLiteral("auto");
        repository.setPlaybackAccount(account);
    }

    // Escape leaves the full window, then the screen; its engines go back to the pool.
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!liveState() || liveState()->property("listsShown").toBool(), 5000);
    if (liveState())
        m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_app.provider().openStreams().size(), 0, 10000);
}

// Live TV covered (by the guide grid, by the search screen) waits paused and silent; its
// watchdog sees no lost stream in that pause and nothing opens the channel again, however long
// it stays covered; back on top it plays on from the broadcast's edge.
void LiveFlowTest::coveredPreviewStaysQuiet()
{
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    ChannelPlayerState *preview = openLivePreview();
    QVERIFY(preview);
    MpvPlayer *engine = preview->player();
    const QString channel = liveState()->property("selectedChannelId").toString();
    auto *bar = m_app.find(QStringLiteral("livePlayer"))->findChild<PlayerControlBarState *>(
        QStringLiteral("controlBarState"));
    QVERIFY(bar);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing() && !engine->state()->buffering(), 15000);
    m_app.provider().playRequests(true);
    const QString target =
        QStringLiteral("/live/%1/%2/%3.").arg(ProviderProcess::demoUser, ProviderProcess::demoPassword, channel);
    const auto opensOfTheChannel = [&] {
        const QStringList seen = m_app.provider().playRequests();
        return std::count_if(seen.cbegin(), seen.cend(),
                             [&](const QString &seenTarget) { return seenTarget.contains(target); });
    };
    // Waits for `ticks` of the covered bar's one-second timer: longer than the watchdog needs to
    // ask for a retry (its first tick) and to give up (three).
    const auto waitTicks = [bar](int ticks) {
        QSignalSpy changes(bar, &PlayerControlBarState::changed);
        QElapsedTimer waited;
        waited.start();
        return QTest::qWaitFor([&] { return waited.elapsed() > ticks * 1000 && changes.count() >= ticks; },
                               (ticks + 10) * 1000);
    };

    // The guide grid over the lists covers the preview.
    m_app.pressKey(Qt::Key_G);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("guideGrid")) &&
                                 m_app.find(QStringLiteral("guideGrid"))->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->paused(), 5000);
    QVERIFY(bar->covered());
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing() && !engine->state()->paused(), 10000);

    // The search over Live TV, for longer than the watchdog's period.
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("channelsScreen"))->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Slash);
    QVERIFY(m_app.waitFor(QStringLiteral("searchScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->paused(), 5000);
    QVERIFY(waitTicks(5));
    QCOMPARE(preview->player(), engine);
    QCOMPARE(opensOfTheChannel(), 0);
    // A neighbour played ahead before the cover closes with it; the panel sees the connection go
    // a moment later.
    QTRY_VERIFY2_WITH_TIMEOUT(m_app.provider().openStreams().size() <= 1,
                              qPrintable(m_app.provider().openStreams().join(u' ')), 10000);
    QCOMPARE(PlaybackCounters::of(engine)->retries, 0);
    QVERIFY(bar->status() != PlayerStatus::error);
    QVERIFY(engine->state()->paused());

    // Back: playing on from the broadcast's edge, on the same stream.
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("searchScreen")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing() && !engine->state()->paused(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(LiveTimeshift::of(engine)->following() && !LiveTimeshift::of(engine)->behind(),
                             15000);
    QCOMPARE(opensOfTheChannel(), 0);
    QVERIFY(!m_app.find(QStringLiteral("nosignalWidget")));

    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
}

void LiveFlowTest::pauseRewindAndRecordLive()
{
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    ChannelPlayerState *preview = openLivePreview();
    QVERIFY(preview);
    QObject *state = liveState();
    MpvPlayer *engine = preview->player();
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing() && !engine->state()->buffering(), 30000);
    auto *bar = m_app.find(QStringLiteral("livePlayer"))
                    ->findChild<PlayerControlBarState *>(QStringLiteral("controlBarState"));
    QVERIFY(bar);
    QTRY_VERIFY_WITH_TIMEOUT(LiveTimeshift::of(engine)->behindUs() >= 0 && bar->liveBadge().isEmpty(), 5000);
    const auto cacheEnd = [engine] {
        return engine->engine().property("demuxer-cache-state").toMap().value(u"cache-end"_s).toDouble();
    };

    // Space in the preview pauses; the broadcast keeps arriving and the badge counts the delay.
    m_app.pressKey(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->paused(), 5000);
    QVERIFY(bar->pausedByUser());
    const double arrivedAtPause = cacheEnd();
    QTRY_VERIFY2_WITH_TIMEOUT(bar->liveBadge().startsWith(u"-00:0"_s),
                              qPrintable(u"badge %1, %2 us behind, at %3"_s.arg(bar->liveBadge())
                                             .arg(LiveTimeshift::of(engine)->behindUs())
                                             .arg(engine->state()->position())),
                              15000);
    QTRY_VERIFY_WITH_TIMEOUT(cacheEnd() > arrivedAtPause + 2, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(LiveTimeshift::of(engine)->behindUs() > 6000000, 15000);
    // Paused is no lost stream.
    QCOMPARE(PlaybackCounters::of(engine)->retries, 0);
    QVERIFY(bar->status() != PlayerStatus::error);
    QVERIFY(!m_app.find(QStringLiteral("nosignalWidget")));

    // Space plays on from the pause, behind the broadcast.
    const qint64 behindAtPlay = LiveTimeshift::of(engine)->behindUs();
    m_app.pressKey(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing(), 5000);
    const qint64 pausedAt = engine->state()->position();
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->position() > pausedAt + 1000000, 10000);
    QVERIFY2(
        !bar->liveBadge().isEmpty() && LiveTimeshift::of(engine)->behindUs() >= behindAtPlay - 1500000,
        qPrintable(
            u"%1 behind at play, %2 now"_s.arg(behindAtPlay).arg(LiveTimeshift::of(engine)->behindUs())));

    // In the full window, Left rewinds inside what was kept (never before its start).
    QVERIFY(m_app.click(m_app.find(QStringLiteral("livePlayer"))));
    QTRY_VERIFY_WITH_TIMEOUT(state->property("fullWindow").toBool(), 5000);
    const qint64 beforeRewind = engine->state()->position();
    m_app.pressKey(Qt::Key_Left);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->position() < beforeRewind - 1000000, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing() && !engine->state()->buffering(), 10000);
    QVERIFY(LiveTimeshift::of(engine)->behindUs() > behindAtPlay);
    QVERIFY(m_app.shoot(QStringLiteral("live_timeshift")));

    // End: back to the broadcast.
    m_app.pressKey(Qt::Key_End);
    QTRY_VERIFY_WITH_TIMEOUT(bar->liveBadge().isEmpty(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing() && !engine->state()->buffering(), 10000);
    QCOMPARE(PlaybackCounters::of(engine)->retries, 0);

    // R records what plays; the mark counts; R again keeps it as a named file.
    StreamRecorder::setFreeSpaceProbe([](const QString &) { return qint64(100) << 30; });
    const auto restore = qScopeGuard([] { StreamRecorder::setFreeSpaceProbe({}); });
    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY_WITH_TIMEOUT(bar->recording(), 5000);
    StreamRecorder *recorder = StreamRecorder::of(engine);
    QVERIFY(recorder);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("playerRecMark")) &&
                                 m_app.find(QStringLiteral("playerRecMark"))->isVisible(),
                             5000);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder->temporaryPath()).size() > 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.textOf(QStringLiteral("playerRecText")) == u"REC 00:03"_s, 20000);
    QVERIFY(m_app.shoot(QStringLiteral("live_recording")));

    // A channel change while recording asks first; "no" stays.
    const QString channel = state->property("selectedChannelId").toString();
    m_app.pressKey(Qt::Key_PageDown);
    QVERIFY(m_app.waitFor(QStringLiteral("dialog_yesno")));
    QVERIFY(m_app.textOf(QStringLiteral("dialogMessage")).contains(u"is being recorded"_s));
    QVERIFY(m_app.shoot(QStringLiteral("live_recording_channel_change")));
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("dialog_yesno")), 5000);
    QCOMPARE(state->property("selectedChannelId").toString(), channel);
    QVERIFY(StreamRecorder::isRecording(preview->player()));

    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->recording(), 5000);
    RecordingLibrary &library = m_app.get<RecordingLibrary>();
    QTRY_COMPARE_WITH_TIMEOUT(library.list().size(), 1, 8000);
    const RecordingEntry kept = library.list().first();
    // Named after the channel and the programme on air, as people read them.
    const QString onAir = UtilRepository::tryDecodeBase64(bar->programmeOnAir().value(u"title"_s).toString())
                              .value_or(QString());
    QVERIFY(!onAir.isEmpty());
    QCOMPARE(kept.title, preview->item().title() + u" - "_s + onAir);
    QVERIFY(QFileInfo(library.pathOf(kept.fileName)).size() > 0);
    QVERIFY(kept.lengthMs >= 3000);
    QVERIFY(QDir(m_recordings.path()).entryList({u"*.part.ts"_s}, QDir::Files | QDir::Hidden).isEmpty());

    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!liveState() || liveState()->property("listsShown").toBool(), 5000);
    if (liveState())
        m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
}

// A channel sent as panels send it (two seconds at once, then at its own rate), on a computer
// whose sound device cannot be opened: R records it for as long as it takes, until R again,
// which keeps one finished recording.
void LiveFlowTest::recordsAPacedChannelUntilTheSecondR()
{
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QVERIFY(!m_app.provider().control(QStringLiteral("/control/streams?burst=2")).isEmpty());
    const auto stock =
        qScopeGuard([this] { m_app.provider().control(QStringLiteral("/control/streams?burst=0")); });
    // The engines made from here on find no sound device.
    const QByteArray output = qgetenv("QEV_MPV_AO");
    const QByteArray options = qgetenv("QEV_MPV_OPTIONS");
    qputenv("QEV_MPV_AO", MediaFixture::unplayableAudioOutput);
    qputenv("QEV_MPV_OPTIONS", QByteArray("audio-device=") + MediaFixture::unplayableAudioDevice);
    const auto sound = qScopeGuard([output, options] {
        qputenv("QEV_MPV_AO", output);
        if (options.isEmpty())
            qunsetenv("QEV_MPV_OPTIONS");
        else
            qputenv("QEV_MPV_OPTIONS", options);
    });
    RecordingLibrary &library = m_app.get<RecordingLibrary>();
    const int before = library.list().size();
    ChannelPlayerState *preview = openLivePreview();
    QVERIFY(preview);
    MpvPlayer *engine = preview->player();
    QCOMPARE(engine->engine().options().audioOutput, QByteArray(MediaFixture::unplayableAudioOutput));
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing() && !engine->state()->buffering(), 30000);
    QVERIFY(m_app.click(m_app.find(QStringLiteral("livePlayer"))));
    QTRY_VERIFY_WITH_TIMEOUT(liveState()->property("fullWindow").toBool(), 5000);
    auto *bar = m_app.find(QStringLiteral("livePlayer"))
                    ->findChild<PlayerControlBarState *>(QStringLiteral("controlBarState"));
    QVERIFY(bar);

    StreamRecorder::setFreeSpaceProbe([](const QString &) { return qint64(100) << 30; });
    const auto restore = qScopeGuard([] { StreamRecorder::setFreeSpaceProbe({}); });
    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY_WITH_TIMEOUT(bar->recording(), 5000);
    StreamRecorder *recorder = StreamRecorder::of(engine);
    QVERIFY(recorder);
    const QString temporary = recorder->temporaryPath();
    // Past the burst, and for longer than a file may stand still, the file keeps growing.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->recording() || bar->recordingTime() >= u"00:04"_s, 15000);
    QVERIFY(bar->recording());
    const qint64 grown = QFileInfo(temporary).size();
    QTRY_VERIFY_WITH_TIMEOUT(!bar->recording() ||
                                 (bar->recordingTime() >= u"00:12"_s && QFileInfo(temporary).size() > grown),
                             20000);
    QVERIFY(bar->recording());

    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY_WITH_TIMEOUT(!bar->recording(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(library.list().size(), before + 1, 8000);
    // That R stopped the recording: none runs.
    QVERIFY(!StreamRecorder::isRecording(engine));
    const RecordingEntry kept = library.list().first();
    QVERIFY2(!kept.fileName.contains(u"incomplete"_s), qPrintable(kept.fileName));
    QVERIFY2(kept.lengthMs >= 12000, qPrintable(QString::number(kept.lengthMs)));
    QVERIFY(QFileInfo(library.pathOf(kept.fileName)).size() > grown);
    QVERIFY(QDir(m_recordings.path()).entryList({u"*.part.ts"_s}, QDir::Files | QDir::Hidden).isEmpty());

    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!liveState() || liveState()->property("listsShown").toBool(), 5000);
    if (liveState())
        m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
}

QTEST_MAIN(LiveFlowTest)
#include "tst_live_flow.moc"
