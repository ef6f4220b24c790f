#include "app/app_bootstrap.h"
#include "blocs/content/content_bloc.h"
#include "contents/player_screen_state.h"
#include "player/live_timeshift.h"
#include "player/player_control_bar_state.h"
#include "player/qml_track_chooser.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"
#include "support/loopback_server.h"
#include "support/media_fixture.h"
#include "support/test_registry.h"
#include "widgets/poster_cache.h"
#include "widgets/poster_image_provider.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <clocale>
#include <memory>

Q_DECLARE_METATYPE(PlayerStatus)
Q_DECLARE_METATYPE(WatchdogInput)

using namespace Qt::StringLiterals;

namespace {

MpvOptions quietOptions()
{
    MpvOptions options;
    options.videoOutput = "null";
    options.audioOutput = "null";
    return options;
}

// Short names for the watchdog's inputs.
WatchdogInput playingWith(qint64 duration, bool advancing = false)
{
    return {true, false, false, duration, advancing};
}
const WatchdogInput starting{true, true, false, 0, false};
const WatchdogInput waiting{false, true, false, 30000000, false};
const WatchdogInput stopped{false, false, false, 0, false};
const WatchdogInput ended{false, false, true, 30000000, false};

// A live channel made with ffmpeg and sent at its own pace, played by a quiet engine under a bar
// whose ticks the test drives; the broadcast's clock is the real one, moved on by hand (`now`).
struct LiveBar
{
    explicit LiveBar(Registry &registry) : bar(registry)
    {
        bar.setAutoTick(false);
        bar.setPlayer(&player);
        bar.setKind(ContentsType::channel);
        bar.initState();
        real.start();
        LiveTimeshift::of(&player)->setClock([this] { return now + real.elapsed(); });
    }

    // Opens the channel and waits for its picture: the error, empty when it plays.
    QString play()
    {
        const QString stream = media.makeTransportStream(QStringLiteral("live.ts"), 30);
        if (stream.isEmpty())
            return media.lastError();
        player.open(media.liveUrl(stream, QFileInfo(media.path(stream)).size() / 30));
        const bool playing = QTest::qWaitFor(
            [this] { return player.state()->playing() && !player.state()->buffering(); }, 20000);
        return playing ? QString() : QStringLiteral("the live channel never played");
    }

    MediaFixture media;
    MpvPlayer player{quietOptions()};
    PlayerControlBarState bar;
    QElapsedTimer real;
    qint64 now{1000000};
};

ProgramModel programme(const QString &id, qint64 start, qint64 stop)
{
    return {id, id, QString::number(start), QString::number(stop), false};
}

QByteArray logoPng()
{
    QImage image(QSize(64, 64), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The control bar's logic without pixels: the watchdog table, the key map, the bars' timing and
// the programme on air; the player screen's position rules.
class PlayerControlBarTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
    LoopbackServer m_logos;
    QByteArray m_logo;

private slots:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        m_fixture = std::make_unique<TestRegistry>();
        qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
        m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
        m_logo = logoPng();
        m_logos.routes().Get("/logo.png", [this](const httplib::Request &, httplib::Response &response) {
            response.set_content(m_logo.constData(), size_t(m_logo.size()), "image/png");
        });
        // A good picture followed by more bytes than a picture download may bring; a decoder
        // given the whole body would show it.
        m_logos.routes().Get("/padded.png", [this](const httplib::Request &, httplib::Response &response) {
            std::string body(m_logo.constData(), size_t(m_logo.size()));
            body.resize(size_t(PosterCache::defaultLargestDownload) + 1024 * 1024, '\0');
            response.set_content(std::move(body), "image/png");
        });
        m_logos.start();
    }

    void cleanupTestCase() { m_logos.stop(); }

    void channelLogoGoesThroughThePosterCache_data()
    {
        // "{server}" is the picture server, "{dir}" a folder holding the same picture.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("shown");
        QTest::addRow("picture on a server") << u"{server}/logo.png"_s << true;
        QTest::addRow("local file") << u"file://{dir}/logo.png"_s << false;
        QTest::addRow("larger than a picture download") << u"{server}/padded.png"_s << false;
    }

    void channelLogoGoesThroughThePosterCache()
    {
        QFETCH(QString, address);
        QFETCH(bool, shown);
        QTemporaryDir dir;
        QFile local(dir.filePath(u"logo.png"_s));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write(m_logo);
        local.close();
        address.replace(u"{server}"_s, m_logos.baseUrl()).replace(u"{dir}"_s, dir.path());

        QQmlEngine engine;
        AppBootstrap::prepareEngine(engine);
        auto *posters = dynamic_cast<PosterImageProvider *>(engine.imageProvider(u"poster"_s));
        QVERIFY(posters);
        auto channel = std::make_shared<ChannelModel>(
            ChannelModel::Texts{"7", "Seven", address, "7", "ts", "1", {}});
        QQuickWindow window;
        window.resize(1280, 720);
        QQmlComponent component(&engine, QUrl(u"qrc:/qt/qml/QevPlayer/player/PlayerControlBar.qml"_s));
        std::unique_ptr<QQuickItem> bar(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{u"kind"_s, u"channel"_s},
             {u"autoTick"_s, false},
             {u"item"_s, QVariant::fromValue(PlayedItem(ContentsType::channel, channel))}})));
        QVERIFY2(bar, qPrintable(component.errorString()));
        bar->setParentItem(window.contentItem());
        bar->setSize(QSizeF(1280, 720));
        window.show();

        // The bars are made when they first show.
        auto *barState = bar->property("barState").value<PlayerControlBarState *>();
        QVERIFY(barState);
        barState->onHover();
        QQuickItem *logo = nullptr;
        QTRY_VERIFY((logo = bar->findChild<QQuickItem *>(u"playerLiveLogo"_s)));
        // Null 0, Ready 1, Loading 2, Error 3.
        QTRY_VERIFY_WITH_TIMEOUT(logo->property("status").toInt() == 1 || logo->property("status").toInt() == 3,
                                 15000);
        QCOMPARE(logo->property("status").toInt() == 1, shown);
        // What is shown came through the cache, which keeps it in its folder.
        QCOMPARE(QFile::exists(posters->cache()->fileOf(address)), shown);
    }

    void watchdog_data()
    {
        QTest::addColumn<QList<WatchdogInput>>("ticks");
        QTest::addColumn<QList<PlayerStatus>>("statuses");
        QTest::addColumn<int>("retries");

        using S = PlayerStatus;
        QTest::addRow("film playing")
            << QList<WatchdogInput>{playingWith(30000000)} << QList<S>{S::playing} << 0;
        // A live stream without a length plays once its position moves on.
        QTest::addRow("live, no length, advancing")
            << QList<WatchdogInput>{playingWith(0), playingWith(0, true)}
            << QList<S>{S::buffering, S::playing} << 0;
        QTest::addRow("live, 100 ms, standing")
            << QList<WatchdogInput>{playingWith(100000)} << QList<S>{S::buffering} << 0;
        QTest::addRow("waiting for data mid-film")
            << QList<WatchdogInput>{waiting} << QList<S>{S::buffering} << 0;

        QList<WatchdogInput> stall(22, starting);
        QList<S> stallStatus(21, S::buffering);
        stallStatus << S::error;
        QTest::addRow("21 buffering ticks, then no signal") << stall << stallStatus << 0;

        QTest::addRow("three retries, then no signal")
            << QList<WatchdogInput>{stopped, stopped, stopped, stopped, stopped}
            << QList<S>{S::none, S::none, S::none, S::error, S::error} << 3;
        QTest::addRow("no signal left through playing")
            << QList<WatchdogInput>{stopped, stopped, stopped, stopped, playingWith(30000000)}
            << QList<S>{S::none, S::none, S::none, S::error, S::playing} << 0;
        QTest::addRow("buffering after no signal")
            << QList<WatchdogInput>{stopped, stopped, stopped, stopped, starting}
            << QList<S>{S::none, S::none, S::none, S::error, S::buffering} << 3;
        // The end of a film is no lost signal and asks for no retry.
        QTest::addRow("completed") << QList<WatchdogInput>{ended, ended, ended, ended, ended}
                                   << QList<S>{S::none, S::none, S::none, S::none, S::none} << 0;
    }

    void watchdog()
    {
        QFETCH(QList<WatchdogInput>, ticks);
        QFETCH(QList<PlayerStatus>, statuses);
        QFETCH(int, retries);
        PlayerStatus status = PlayerStatus::none;
        PlaybackCounters counters;
        for (int i = 0; i < ticks.size(); ++i) {
            const WatchdogStep step = PlayerControlBarState::watchdogStep(ticks.at(i), status, counters);
            status = step.status;
            QVERIFY2(status == statuses.at(i),
                     qPrintable(QStringLiteral("tick %1: %2").arg(i + 1).arg(playerStatusText(status))));
        }
        QCOMPARE(counters.retries, retries);
    }

    void playedToTheEnd_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<bool>("finished");
        const qint64 s = 1000000;
        QTest::addRow("at the length") << 30 * s << 30 * s << true;
        QTest::addRow("last frame before the length") << 29 * s + 960000 << 30 * s << true;
        QTest::addRow("cut short mid-file") << 12 * s << 30 * s << false;
        QTest::addRow("two seconds short") << 28 * s << 30 * s << false;
        QTest::addRow("length unknown") << 12 * s << qint64(0) << true;
    }

    void playedToTheEnd()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(bool, finished);
        QCOMPARE(PlayerControlBarState::playedToTheEnd(position, duration), finished);
    }

    void countersArePerEngine()
    {
        // The bars over one engine (the normal view's, the full-screen page's) count together;
        // a bar over another engine (a covered screen's) counts apart and resets nothing here.
        MpvPlayer shown(quietOptions()), covered(quietOptions());
        PlaybackCounters *counters = PlaybackCounters::of(&shown);
        QCOMPARE(PlaybackCounters::of(&shown), counters);
        QVERIFY(PlaybackCounters::of(&covered) != counters);
        PlayerControlBarState::watchdogStep(starting, PlayerStatus::none, *counters);
        PlayerControlBarState::watchdogStep(starting, PlayerStatus::none, *counters);
        QCOMPARE(counters->bufferingTicks, 2);
        QCOMPARE(PlaybackCounters::of(&covered)->bufferingTicks, 0);
        PlaybackCounters::resetOf(&covered);
        QCOMPARE(counters->bufferingTicks, 2);
        PlayerControlBarState::watchdogStep(playingWith(30000000), PlayerStatus::buffering, *counters);
        QCOMPARE(counters->bufferingTicks, 0);
    }

    void onlyTheBarOverTheShownVideoWatches()
    {
        // The normal view's bar and the full-screen page's over one engine that plays nothing:
        // every watchdog tick finds the stream stopped.
        MpvPlayer player(quietOptions());
        QObject normalView, fullView;
        player.claimVideo(&normalView);
        player.claimVideo(&fullView);
        PlayerControlBarState normal(m_fixture->registry()), full(m_fixture->registry());
        for (PlayerControlBarState *bar : {&normal, &full}) {
            bar->setAutoTick(false);
            bar->setHasRetry(true);
            bar->setPlayer(&player);
            bar->setKind(ContentsType::movie);
            bar->initState();
        }
        normal.setVideo(&normalView);
        full.setVideo(&fullView);
        QSignalSpy normalRetries(&normal, &PlayerControlBarState::retryRequested);
        QSignalSpy fullRetries(&full, &PlayerControlBarState::retryRequested);
        // Three seconds: three retries, no no-signal picture yet.
        for (int i = 0; i < 3; ++i) {
            normal.tick();
            full.tick();
        }
        QCOMPARE(PlaybackCounters::of(&player)->retries, 3);
        QCOMPARE(fullRetries.count(), 3);
        QCOMPARE(normalRetries.count(), 0);
        QVERIFY(full.status() != PlayerStatus::error);
        QVERIFY(normal.status() != PlayerStatus::error);
        // Back to the normal view: its bar watches again.
        player.unclaimVideo(&fullView);
        normal.tick();
        QCOMPARE(normal.status(), PlayerStatus::error);
    }

    void keyMap_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<double>("volumeBefore");
        QTest::addColumn<double>("volumeAfter");
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<bool>("taken");

        QTest::addRow("up") << int(Qt::Key_Up) << false << 100.0 << 110.0 << "" << true;
        QTest::addRow("up near the top stops at 200")
            << int(Qt::Key_Up) << false << 195.0 << 200.0 << "" << true;
        QTest::addRow("up at 200") << int(Qt::Key_Up) << false << 200.0 << 200.0 << "" << true;
        QTest::addRow("down") << int(Qt::Key_Down) << false << 100.0 << 90.0 << "" << true;
        QTest::addRow("down near 0 stops at 0") << int(Qt::Key_Down) << false << 5.0 << 0.0 << "" << true;
        QTest::addRow("escape goes back")
            << int(Qt::Key_Escape) << false << 100.0 << 100.0 << "backRequested" << true;
        QTest::addRow("escape in full screen leaves it")
            << int(Qt::Key_Escape) << true << 100.0 << 100.0 << "leaveFullScreenRequested" << true;
        QTest::addRow("f enters full screen")
            << int(Qt::Key_F) << false << 100.0 << 100.0 << "fullScreenToggleRequested" << true;
        QTest::addRow("f leaves full screen")
            << int(Qt::Key_F) << true << 100.0 << 100.0 << "leaveFullScreenRequested" << true;
        QTest::addRow("other keys") << int(Qt::Key_A) << false << 100.0 << 100.0 << "" << false;
    }

    void keyMap()
    {
        QFETCH(int, key);
        QFETCH(bool, fullScreen);
        QFETCH(double, volumeBefore);
        QFETCH(double, volumeAfter);
        QFETCH(QString, signalName);
        QFETCH(bool, taken);

        MpvPlayer player(quietOptions());
        player.setVolume(volumeBefore);
        QTRY_COMPARE(player.state()->volume(), volumeBefore);
        PlayerControlBarState bar(m_fixture->registry());
        bar.setAutoTick(false);
        bar.setPlayer(&player);
        bar.setKind(ContentsType::movie);
        bar.setFullScreen(fullScreen);
        bar.initState();
        QSignalSpy back(&bar, &PlayerControlBarState::backRequested);
        QSignalSpy leave(&bar, &PlayerControlBarState::leaveFullScreenRequested);
        QSignalSpy enter(&bar, &PlayerControlBarState::fullScreenToggleRequested);

        QCOMPARE(bar.handleKeyboard(key), taken);
        QTRY_COMPARE(player.state()->volume(), volumeAfter);
        QCOMPARE(back.count(), signalName == "backRequested" ? 1 : 0);
        QCOMPARE(leave.count(), signalName == "leaveFullScreenRequested" ? 1 : 0);
        QCOMPARE(enter.count(), signalName == "fullScreenToggleRequested" ? 1 : 0);
    }

    // Keys pressed within one turn of the event loop, before the engine reports the first step:
    // each steps from the volume asked for last.
    void keysFasterThanTheEngine_data()
    {
        QTest::addColumn<double>("volumeBefore");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<double>("volumeAfter");
        const int up = Qt::Key_Up, down = Qt::Key_Down;
        QTest::addRow("two down") << 100.0 << QList<int>{down, down} << 80.0;
        QTest::addRow("up, then two down") << 100.0 << QList<int>{up, down, down} << 90.0;
        QTest::addRow("three up near the top") << 185.0 << QList<int>{up, up, up} << 200.0;
        QTest::addRow("down past 0 and back") << 15.0 << QList<int>{down, down, up} << 10.0;
    }

    void keysFasterThanTheEngine()
    {
        QFETCH(double, volumeBefore);
        QFETCH(QList<int>, keys);
        QFETCH(double, volumeAfter);
        MpvPlayer player(quietOptions());
        player.setVolume(volumeBefore);
        QTRY_COMPARE(player.state()->volume(), volumeBefore);
        PlayerControlBarState bar(m_fixture->registry());
        bar.setAutoTick(false);
        bar.setPlayer(&player);
        bar.setKind(ContentsType::movie);
        bar.initState();

        for (const int key : keys)
            QVERIFY(bar.handleKeyboard(key));
        QTRY_COMPARE(player.state()->volume(), volumeAfter);
        // Set elsewhere (the other bar, the engine): the next step is from there.
        player.setVolume(50.0);
        QTRY_COMPARE(player.state()->volume(), 50.0);
        QVERIFY(bar.handleKeyboard(Qt::Key_Up));
        QTRY_COMPARE(player.state()->volume(), 60.0);
    }

    void spacePausesAndSkipClears()
    {
        MpvPlayer player(quietOptions());
        PlayerControlBarState bar(m_fixture->registry());
        bar.setAutoTick(false);
        bar.setPlayer(&player);
        bar.initState();
        bar.handleKeyboard(Qt::Key_Space);
        QVERIFY(bar.pausedByUser());
        QCOMPARE(bar.playIcon(), QStringLiteral("play.png"));
        bar.handleKeyboard(Qt::Key_Space);
        QVERIFY(!bar.pausedByUser());
        bar.handleKeyboard(Qt::Key_Space);
        QSignalSpy skip(&bar, &PlayerControlBarState::skipRequested);
        PlaybackCounters::of(&player)->retries = 2;
        bar.onSkip(true);
        QVERIFY(!bar.pausedByUser());
        QCOMPARE(PlaybackCounters::of(&player)->retries, 0);
        QCOMPARE(skip.count(), 1);
        QCOMPARE(skip.first().first().toBool(), true);
    }

    void playIconOffersWhatTheUserCanDo()
    {
        // Nothing open: the engine is not playing, and the user has not paused.
        MpvPlayer player(quietOptions());
        PlayerControlBarState bar(m_fixture->registry());
        bar.setAutoTick(false);
        bar.setHasRetry(true);
        bar.setPlayer(&player);
        bar.setKind(ContentsType::movie);
        bar.initState();
        QCOMPARE(bar.playIcon(), QStringLiteral("pause.png"));
        // Failed: still no pause of the user's to lift.
        for (int i = 0; i < 4; ++i)
            bar.tick();
        QCOMPARE(bar.status(), PlayerStatus::error);
        QCOMPARE(bar.playIcon(), QStringLiteral("pause.png"));
        bar.playOrPause();
        QCOMPARE(bar.playIcon(), QStringLiteral("play.png"));
    }

    void pausedNeverTurnsIntoNoSignal()
    {
        // Nothing is open: every tick would find the stream stopped, but the user paused.
        MpvPlayer player(quietOptions());
        PlayerControlBarState bar(m_fixture->registry());
        bar.setAutoTick(false);
        bar.setHasRetry(true);
        bar.setPlayer(&player);
        bar.initState();
        QSignalSpy retry(&bar, &PlayerControlBarState::retryRequested);
        bar.playOrPause();
        for (int i = 0; i < 25; ++i)
            bar.tick();
        QCOMPARE(bar.status(), PlayerStatus::none);
        QCOMPARE(retry.count(), 0);
        bar.playOrPause();
        for (int i = 0; i < 4; ++i)
            bar.tick();
        QCOMPARE(retry.count(), 3);
        QCOMPARE(bar.status(), PlayerStatus::error);
    }

    // A screen covered by another: its engine waits paused, the watchdog asks for no retry
    // however long it waits, and uncovered it plays on from the broadcast's edge, unless the
    // user had paused it (then it stays as the user left it).
    void coveredWaitsAndPlaysOnFromTheBroadcast_data()
    {
        QTest::addColumn<bool>("pausedByUser");
        QTest::addRow("playing when covered") << false;
        QTest::addRow("paused by the user when covered") << true;
    }

    void coveredWaitsAndPlaysOnFromTheBroadcast()
    {
        QFETCH(bool, pausedByUser);
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        LiveBar live(m_fixture->registry());
        MpvPlayer &player = live.player;
        PlayerControlBarState &bar = live.bar;
        bar.setHasRetry(true);
        QSignalSpy retries(&bar, &PlayerControlBarState::retryRequested);
        const QString error = live.play();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT((bar.tick(), bar.status() == PlayerStatus::playing), 5000);
        if (pausedByUser) {
            QVERIFY(bar.handleKeyboard(Qt::Key_Space));
            QTRY_VERIFY(player.state()->paused());
        }

        bar.setCovered(true);
        QTRY_VERIFY(player.state()->paused());
        const QString opened = player.requestedAddress();
        for (int i = 0; i < PlayerControlBarState::bufferingTickLimit + 5; ++i)
            bar.tick();
        QCOMPARE(retries.count(), 0);
        QVERIFY(bar.status() != PlayerStatus::error);
        QCOMPARE(PlaybackCounters::of(&player)->retries, 0);
        // What arrives meanwhile is kept behind the picture.
        QTRY_VERIFY_WITH_TIMEOUT(LiveTimeshift::of(&player)->behindUs() > 1500000, 10000);

        bar.setCovered(false);
        QCOMPARE(player.requestedAddress(), opened);
        if (pausedByUser) {
            QVERIFY(bar.pausedByUser());
            QTest::qWait(200);
            QVERIFY(player.state()->paused());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->playing(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT((bar.tick(), LiveTimeshift::of(&player)->following()), 10000);
        QVERIFY2(!LiveTimeshift::of(&player)->behind(), qPrintable(bar.liveBadge()));
        QCOMPARE(retries.count(), 0);
    }

    // The pause buffer is libmpv's append-only file: it lives in this program's own folder,
    // grows with the stream, is renewed once it has held the buffer's minutes while the picture
    // is at the broadcast, and is dropped when the disk runs short; a killed program's folder
    // goes at the next start.
    void pauseBufferStaysWithinItsMinutes()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        QTemporaryDir cache;
        const MpvPlayer::Timeshift before = MpvPlayer::timeshift();
        MpvPlayer::setTimeshift({1, cache.path()});
        const auto restore = qScopeGuard([before] {
            MpvPlayer::setTimeshift(before);
            MpvPlayer::setFreeBytesProbe({});
        });
        // A folder left by a program that was killed, and one of a program still running (this).
        QDir().mkpath(cache.filePath(u"999999999/1"_s));
        QFile leftover(cache.filePath(u"999999999/1/mpv-cache"_s));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        MpvPlayer::removeLeftoverPauseBuffers();
        QVERIFY(!QFileInfo::exists(cache.filePath(u"999999999"_s)));

        LiveBar live(m_fixture->registry());
        MpvPlayer &player = live.player;
        PlayerControlBarState &bar = live.bar;
        qint64 &now = live.now;
        QVERIFY(player.pauseBufferFolder().startsWith(MpvPlayer::timeshiftFolder()));
        QVERIFY(MpvPlayer::timeshiftFolder().startsWith(cache.path()));
        const QString error = live.play();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(player.hasPauseBuffer());
        QTRY_VERIFY_WITH_TIMEOUT(player.pauseBufferBytes() > 100000, 10000);
        QTRY_VERIFY_WITH_TIMEOUT((bar.tick(), LiveTimeshift::of(&player)->following()), 10000);

        // Within the minute: kept.
        const int files = player.engine().filesStarted();
        bar.tick();
        QCOMPARE(player.engine().filesStarted(), files);
        // Past it, at the broadcast: a new file.
        const qint64 held = player.pauseBufferBytes();
        // (The clock moved by hand puts the picture behind: back to the broadcast first.)
        now += 61000;
        LiveTimeshift::of(&player)->goLive();
        QTRY_VERIFY_WITH_TIMEOUT((bar.tick(), player.engine().filesStarted() == files + 1), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->playing() && !player.state()->buffering(), 20000);
        QVERIFY(player.hasPauseBuffer());
        QVERIFY2(player.pauseBufferBytes() < held, qPrintable(QString::number(player.pauseBufferBytes())));

        // The disk running short: the stream plays on without one.
        MpvPlayer::setFreeBytesProbe([](const QString &) { return MpvPlayer::minimumFreeBytes - 1; });
        QTRY_VERIFY_WITH_TIMEOUT((bar.tick(), player.engine().filesStarted() == files + 2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->playing() && !player.state()->buffering(), 20000);
        QVERIFY(!player.hasPauseBuffer());
        QCOMPARE(player.pauseBufferBytes(), 0);
        bar.tick();
        QCOMPARE(player.engine().filesStarted(), files + 2);
    }

    // A live stream paused and rewound: the badge counts how far behind the broadcast the
    // picture is by the clock, seeks stay inside what libmpv kept, End goes back, and a pause as
    // long as the buffer plays on by itself.
    void liveTimeshift()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        // The real clock, moved on by hand for long pauses.
        LiveBar live(m_fixture->registry());
        MpvPlayer &player = live.player;
        PlayerControlBarState &bar = live.bar;
        qint64 &now = live.now;
        const QString error = live.play();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(bar.liveBadge(), QString());
        QTRY_VERIFY_WITH_TIMEOUT((bar.tick(), bar.status() == PlayerStatus::playing), 5000);

        // At the broadcast there is nothing ahead to seek to.
        QSignalSpy commands(&player.engine(), &MpvEngine::commandFinished);
        QVERIFY(bar.handleKeyboard(Qt::Key_Right));
        QTest::qWait(200);
        QCOMPARE(commands.count(), 0);

        // Some of the stream is kept behind the picture before the pause.
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->position() > 3000000, 10000);
        QVERIFY(bar.handleKeyboard(Qt::Key_Space));
        QTRY_VERIFY(player.state()->paused());
        now += 252000;
        bar.tick();
        QVERIFY2(bar.liveBadge().startsWith(QStringLiteral("-04:1")), qPrintable(bar.liveBadge()));
        QVERIFY(bar.pausedByUser());
        // Paused far behind is no lost stream.
        for (int i = 0; i < PlayerControlBarState::bufferingTickLimit + 2; ++i)
            bar.tick();
        QVERIFY(bar.status() != PlayerStatus::error);
        QCOMPARE(PlaybackCounters::of(&player)->retries, 0);

        // Back 30 s, but never before the stream's first kept moment.
        const qint64 position = player.state()->position();
        QVERIFY(bar.handleKeyboard(Qt::Key_Left));
        QTRY_COMPARE(commands.count(), 1);
        QTRY_VERIFY(player.state()->position() < position);
        QVERIFY(player.state()->position() >= 0);

        // End: back to the broadcast, playing.
        QVERIFY(bar.handleKeyboard(Qt::Key_End));
        QTRY_COMPARE_WITH_TIMEOUT(bar.liveBadge(), QString(), 5000);
        QVERIFY(!bar.pausedByUser());
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->playing(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(LiveTimeshift::of(&player)->following(), 5000);

        // A pause that reaches the buffer's length ends by itself.
        QVERIFY(bar.handleKeyboard(Qt::Key_Space));
        QTRY_VERIFY(player.state()->paused());
        now += LiveTimeshift::bufferUs() / 1000 + 1000;
        bar.tick();
        QVERIFY(!bar.pausedByUser());
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->playing(), 10000);
    }

    void barsShowForSevenSecondsAndHideOnLeave()
    {
        PlayerControlBarState bar(m_fixture->registry());
        QCOMPARE(bar.hideDelay(), 7000);
        bar.setHideDelay(150);
        bar.setAutoTick(false);
        bar.initState();
        bar.onHover();
        QVERIFY(bar.barsVisible());
        // Movements while shown do not restart the delay.
        QTest::qWait(100);
        bar.onHover();
        QTRY_VERIFY_WITH_TIMEOUT(!bar.barsVisible(), 120);
        bar.onHover();
        QVERIFY(bar.barsVisible());
        bar.onHoverExit();
        QVERIFY(!bar.barsVisible());
    }

    void smallRule_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("windowWidth");
        QTest::addColumn<bool>("small");
        QTest::addRow("preview") << 500.0 << 1280.0 << true;
        QTest::addRow("half") << 640.0 << 1280.0 << false;
        QTest::addRow("full window") << 1280.0 << 1280.0 << false;
        QTest::addRow("full screen") << 1920.0 << 1920.0 << false;
    }

    void smallRule()
    {
        QFETCH(double, width);
        QFETCH(double, windowWidth);
        QFETCH(bool, small);
        PlayerControlBarState bar(m_fixture->registry());
        bar.setArea(width, windowWidth);
        QCOMPARE(bar.small(), small);
    }

    void programmeOnAir()
    {
        // 12:00:00 one programme ends and the next starts; the ticks at 12:00:00 and after pick it.
        const QDateTime noon(QDate(2024, 4, 5), QTime(12, 0, 0));
        const qint64 t = noon.toSecsSinceEpoch();
        auto channel =
            std::make_shared<ChannelModel>(ChannelModel::Texts{"7", "Seven", {}, "7", "ts", "1", {}});
        channel->programs = ProgramList{programme("a", t - 3600, t), programme("b", t, t + 1800),
                                        programme("c", t + 1800, t + 3600)};
        channel->currentProgram = std::make_shared<ProgramModel>(channel->programs->at(0));

        QDateTime now = noon.addSecs(-2);
        PlayerControlBarState bar(m_fixture->registry());
        bar.setClock([&now] { return now; });
        bar.setAutoTick(false);
        bar.setKind(ContentsType::channel);
        bar.setItem(PlayedItem(ContentsType::channel, channel));
        bar.initState();
        QCOMPARE(bar.currentProgramme()->id, QStringLiteral("a"));
        QCOMPARE(bar.nextProgramme().value("title").toString(), QStringLiteral("b"));
        bar.tick();
        QCOMPARE(bar.currentProgramme()->id, QStringLiteral("a"));
        // The timer skipped second 0: the first tick after the stop still moves on.
        now = noon.addSecs(1);
        bar.tick();
        QVERIFY(bar.currentProgramme());
        QCOMPARE(bar.currentProgramme()->id, QStringLiteral("b"));
        QCOMPARE(bar.nextProgramme().value("title").toString(), QStringLiteral("c"));
        // Start is inclusive.
        now = noon.addSecs(1800);
        bar.tick();
        QCOMPARE(bar.currentProgramme()->id, QStringLiteral("c"));
        QVERIFY(bar.nextProgramme().isEmpty());
        now = noon.addSecs(3600);
        bar.tick();
        QVERIFY(!bar.currentProgramme());
    }

    void trackLabels()
    {
        // Language, else title, else the track's number.
        const QList<MpvTrack> tracks{MpvTrack::autoTrack(),   MpvTrack::noTrack(),
                                     {"1", "English", "eng"}, {"2", "Director's comments", {}},
                                     {"3", {}, {}},           {"4", {}, "eng"}};
        QCOMPARE(QmlTrackChooser::labels(tracks, m_fixture->get<UtilRepository>()),
                 (QStringList{"AUTO", "OFF", "ENG", "DIRECTOR'S COMMENTS", "TRACK 3", "ENG"}));
        QCOMPARE(QmlTrackChooser::scrollTarget(9), 6);
        QCOMPARE(QmlTrackChooser::scrollTarget(7), -1);
    }

    void continueFraction_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("stored"); // -1: nothing
        QTest::addRow("3 %") << qint64(216) << qint64(7200) << -1.0;
        QTest::addRow("exactly 5 %") << qint64(360) << qint64(7200) << -1.0;
        QTest::addRow("50 %") << qint64(3600) << qint64(7200) << 0.5;
        QTest::addRow("99.5 %") << qint64(7164) << qint64(7200) << -1.0;
        QTest::addRow("exactly 99 %") << qint64(7128) << qint64(7200) << -1.0;
        QTest::addRow("no length") << qint64(10) << qint64(0) << -1.0;
    }

    void continueFraction()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(double, stored);
        const auto fraction = PlayerScreenState::continueFraction(position, duration);
        QCOMPARE(fraction.value_or(-1.0), stored);
    }

    void resumeText_data()
    {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("text");
        QTest::addRow("half of two hours") << qint64(7200) << 0.5 << "01:00:00";
        QTest::addRow("minutes") << qint64(5420) << 0.5 << "45:10";
        QTest::addRow("truncated") << qint64(30) << 0.55 << "00:16";
        QTest::addRow("hours, minutes, seconds") << qint64(7446) << 0.5 << "01:02:03";
    }

    void resumeText()
    {
        QFETCH(qint64, duration);
        QFETCH(double, progress);
        QFETCH(QString, text);
        QCOMPARE(PlayerScreenState::resumeTimeText(PlayerScreenState::resumeTarget(duration, progress)),
                 text);
    }

    void neighbours_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("target");
        QTest::addRow("next in the middle") << 1 << 3 << true << 2;
        QTest::addRow("next at the last") << 2 << 3 << true << -1;
        QTest::addRow("previous at the first") << 0 << 3 << false << -1;
        QTest::addRow("previous") << 2 << 3 << false << 1;
        QTest::addRow("not in the list") << -1 << 3 << true << -1;
    }

    void neighbours()
    {
        QFETCH(int, at);
        QFETCH(int, count);
        QFETCH(bool, next);
        QFETCH(int, target);
        QCOMPARE(PlayerScreenState::neighbour(at, count, next), target);
    }
};

QTEST_MAIN(PlayerControlBarTest)
#include "tst_player_control_bar.moc"
