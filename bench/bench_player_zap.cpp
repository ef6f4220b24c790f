// Zap time through the players: open -> first rendered frame through the channel player (live
// MPEG-TS and HLS) and through the player screen (movie), each beside the bare engine's figure on
// the same address measured in the same run; a channel switch while one plays beside a cold
// open of the channel player; a change to the neighbour played ahead on Live TV (key -> first
// frame of the new channel drawn), and what the engine playing ahead costs in memory and
// processor time. Runs the real interface offscreen against the local provider. Prints medians
// and a summary line; never fails on speed.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "channels/channel_player_state.h"
#include "channels/channel_prebuffer.h"
#include "shared/config/settings.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"
#include "repositories/player/player_repository.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mpv/render.h>
#include <sys/resource.h>

namespace {

// Runs per figure; the first argument changes it (more runs, steadier medians on a busy machine).
int runs = 7;

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QList<double> measure(const std::function<double()> &once)
{
    QList<double> times;
    once(); // warm-up outside the figures
    for (int i = 0; i < runs; ++i) {
        const double t = once();
        if (t >= 0)
            times << t;
        QThreadPool::globalInstance()->waitForDone();
    }
    return times;
}

// The bare engine: open -> first frame drawn through a software render context, at the size the
// screens draw it (the 1280x720 window).
double engineOnce(const QString &url)
{
    MpvPlayer player;
    // The engine's own software render context, as a view borrows it.
    mpv_render_context *context = player.softwareContext();
    if (!context)
        return -1;
    QElapsedTimer clock;
    clock.start();
    player.open(url);
    QImage frame(1280, 720, QImage::Format_RGB32);
    int size[2] = {1280, 720};
    size_t stride = size_t(frame.bytesPerLine());
    double elapsed = -1;
    bool drawn = false;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // The same test as for the screens: a frame drawn and the state saying it plays, in
        // whichever order they come (not only when a new frame arrives).
        if (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME) {
            mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                         {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(context, render);
            drawn = true;
        }
        if (drawn && player.state()->playing() && !player.state()->buffering()) {
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(200);
    }
    player.release();
    return elapsed;
}

// Waits until the screen's video view has drawn a frame of a stream that plays; ms since `clock`.
double firstFrame(AppDriver &app, const QString &screenName, const QElapsedTimer &clock, int framesBefore = 0,
                  const QString &address = {})
{
    // The screen is looked up until it exists, then only its view is watched.
    MpvVideoItem *video = nullptr;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (!video) {
            QQuickItem *screen = app.find(screenName);
            video = screen ? screen->findChild<MpvVideoItem *>(QStringLiteral("playerVideo")) : nullptr;
            continue;
        }
        MpvSwRenderItem *renderer = video->softwareRenderer();
        MpvPlayer *player = video->player();
        if (renderer && player && renderer->framesRendered() > framesBefore && player->state()->playing() &&
            !player->state()->buffering() &&
            (address.isEmpty() || player->state()->queueAddress() == address))
            return double(clock.nsecsElapsed()) / 1e6;
        QThread::usleep(200);
    }
    return -1;
}

void backHome(AppDriver &app)
{
    app.shell().pop();
    QTest::qWaitFor([&app] { return app.find(QStringLiteral("homeScreen")) != nullptr; }, 10000);
    QTest::qWait(300);
}

double screenOnce(AppDriver &app, QmlAppShell::Screen screen, const QVariantMap &properties,
                  const QString &name)
{
    QElapsedTimer clock;
    clock.start();
    if (!app.shell().open(screen, properties))
        return -1;
    const double elapsed = firstFrame(app, name, clock);
    backHome(app);
    return elapsed;
}

// Channel player showing `from`; switched to `to` while it plays: old stream stopped, new frame.
double switchOnce(AppDriver &app, const QString &from, const QString &to)
{
    QElapsedTimer clock;
    clock.start();
    app.shell().open(QmlAppShell::ChannelPlayer, {{"kind", "channel"}, {"channelId", from}});
    if (firstFrame(app, QStringLiteral("channelPlayerScreen"), clock) < 0)
        return -1;
    QQuickItem *screen = app.find(QStringLiteral("channelPlayerScreen"));
    auto *state = screen->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState"));
    auto *video = screen->findChild<MpvVideoItem *>(QStringLiteral("playerVideo"));
    const int before = video->softwareRenderer()->framesRendered();
    const QString address = state->deriveAddress().replace("/" + from + ".", "/" + to + ".");
    // The new file's first frame: after the engine restarted playback on the new address.
    int framesAtStart = -1;
    MpvPlayer *player = video->player();
    const auto started = QObject::connect(player->state(), &MpvPlayerState::playbackStarted, [&] {
        if (player->state()->queueAddress() == address && framesAtStart < 0)
            framesAtStart = video->softwareRenderer()->framesRendered();
    });
    clock.restart();
    state->setChannelId(to);
    double elapsed = -1;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (framesAtStart >= 0 &&
            video->softwareRenderer()->framesRendered() > qMax(framesAtStart, before) - 1 &&
            video->softwareRenderer()->framesRendered() > before) {
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        QThread::usleep(200);
    }
    QObject::disconnect(started);
    backHome(app);
    return elapsed;
}

double processorMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// Live TV in its full window, its channel playing; null when it did not get there.
struct LiveScreen
{
    QObject *state{nullptr};
    ChannelPlayerState *player{nullptr};
    MpvVideoItem *video{nullptr};
};

LiveScreen openLive(AppDriver &app)
{
    app.shell().open(QmlAppShell::Live);
    LiveScreen live;
    QTest::qWaitFor(
        [&] {
            QQuickItem *screen = app.find(QStringLiteral("channelsScreen"));
            QQuickItem *view = app.find(QStringLiteral("livePlayer"));
            live.state = screen ? screen->findChild<QObject *>(QStringLiteral("channelsState")) : nullptr;
            live.player = view ? view->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState")) : nullptr;
            live.video = view ? view->findChild<MpvVideoItem *>(QStringLiteral("playerVideo")) : nullptr;
            return live.state && live.player && live.video && live.player->player() &&
                   live.player->player()->state()->playing() && !live.player->player()->state()->buffering();
        },
        20000);
    if (live.state)
        QMetaObject::invokeMethod(live.state, "showFullWindow");
    return live;
}

// Next with the neighbour played ahead: key -> the new channel's first frame drawn.
double prebufferedChangeOnce(AppDriver &app, const LiveScreen &live)
{
    // The neighbour plays unseen, a moment after the shown channel's first picture.
    if (!QTest::qWaitFor(
            [&] {
                ChannelPrebuffer *ahead = live.player->prebuffer();
                return ahead && !ahead->address().isEmpty() && ahead->hidden() &&
                       ahead->hidden()->state()->playing() && !ahead->hidden()->state()->buffering();
            },
            20000))
        return -1;
    spin(300); // a few frames decoded unseen
    MpvSwRenderItem *renderer = live.video->softwareRenderer();
    MpvPlayer *ahead = live.player->prebuffer()->hidden();
    QElapsedTimer clock;
    double drawn = -1;
    // The frame may be drawn while the key is still being handled: timed where it is drawn.
    const auto connection = QObject::connect(renderer, &MpvSwRenderItem::frameRendered, [&] {
        if (drawn < 0 && live.video->player() == ahead)
            drawn = double(clock.nsecsElapsed()) / 1e6;
    });
    clock.start();
    app.pressKey(Qt::Key_PageDown);
    while (drawn < 0 && clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(200);
    }
    QObject::disconnect(connection);
    return drawn;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QEV_MPV_AO", "null");
    QGuiApplication application(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 0)
        runs = std::atoi(argv[1]);
    std::setlocale(LC_NUMERIC, "C");
    AppDriver app;
    if (!app.start()) {
        std::printf("bench_player_zap: %s\n", qPrintable(app.errorString()));
        return 0;
    }
    ContentBloc &contents = app.get<ContentBloc>();
    if (!QTest::qWaitFor(
            [&] { return app.find(QStringLiteral("homeScreen")) && !contents.state().movies.isEmpty(); },
            60000)) {
        std::puts("bench_player_zap: the catalogue did not load");
        return 0;
    }
    PlayerRepository &repository = app.get<PlayerRepository>();
    const PlaybackAccount account = repository.playbackAccount();
    const QString channel = QStringLiteral("2");
    const QString movie = contents.state().movies.at(2)->id();

    double openRatioMax = 0;
    std::printf("zap time through the players, open -> first rendered frame, median of %d runs (ms)\n", runs);
    std::printf("%-22s %10s %10s %10s\n", "stream", "engine", "screen", "ratio");
    struct Row
    {
        const char *name;
        QString format; // live stream format, empty for the movie
    };
    for (const Row &row :
         {Row{"channel, live MPEG-TS", "ts"}, Row{"channel, HLS", "m3u8"}, Row{"player, movie", {}}}) {
        PlaybackAccount changed = account;
        if (!row.format.isEmpty())
            changed.streamFormat = row.format;
        repository.setPlaybackAccount(changed);
        const bool live = !row.format.isEmpty();
        const QString url =
            live ? repository.getPlayUrl("live", channel, row.format)
                 : repository.getPlayUrl("movie", movie, contents.state().movies.at(2)->extension());
        const double engine = median(measure([&] { return engineOnce(url); }));
        const double screen = median(measure([&] {
            return live ? screenOnce(app, QmlAppShell::ChannelPlayer,
                                     {{"kind", "channel"}, {"channelId", channel}},
                                     QStringLiteral("channelPlayerScreen"))
                        : screenOnce(app, QmlAppShell::Player, {{"kind", "movie"}, {"itemId", movie}},
                                     QStringLiteral("playerScreen"));
        }));
        std::printf("%-22s %10.1f %10.1f %9.2fx\n", row.name, engine, screen,
                    engine > 0 ? screen / engine : 0);
        if (engine > 0)
            openRatioMax = std::max(openRatioMax, screen / engine);
    }

    PlaybackAccount ts = account;
    ts.streamFormat = QStringLiteral("ts");
    repository.setPlaybackAccount(ts);
    const double cold = median(measure([&] {
        return screenOnce(app, QmlAppShell::ChannelPlayer, {{"kind", "channel"}, {"channelId", channel}},
                          QStringLiteral("channelPlayerScreen"));
    }));
    const double zap = median(measure([&] { return switchOnce(app, QStringLiteral("1"), channel); }));
    std::printf("%-22s %10s %10.1f %10s\n", "cold open, live TS", "", cold, "");
    std::printf("%-22s %10s %10.1f %9.2fx (of the cold open)\n", "channel switch", "", zap,
                cold > 0 ? zap / cold : 0);

    // Live TV: Next to the neighbour played ahead.
    Settings &settings = app.get<Settings>();
    LiveScreen live = openLive(app);
    double prebuffered = -1;
    if (live.player) {
        QList<double> changes;
        for (int i = 0; i <= runs; ++i) {
            const double t = prebufferedChangeOnce(app, live);
            if (i > 0 && t >= 0) // the first is the warm-up
                changes << t;
        }
        prebuffered = median(changes);
    }
    std::printf("%-22s %10s %10.1f %9.2fx (of the cold open)\n", "next, played ahead", "", prebuffered,
                cold > 0 && prebuffered > 0 ? prebuffered / cold : 0);

    // What the engine playing ahead costs: the same 10 s of Live TV with and without it.
    const auto costOf = [&](bool ahead) {
        settings.prebufferChannels = ahead ? QStringLiteral("auto") : QStringLiteral("off");
        ChannelPrebuffer::forgetTurnedOff();
        // A change makes the screen look for its neighbour again under the setting.
        app.pressKey(Qt::Key_PageUp);
        spin(3000);
        QThreadPool::globalInstance()->waitForDone();
        const double cpu = processorMs();
        spin(10000);
        return std::pair<double, double>{(processorMs() - cpu) / 10000.0 * 100.0, residentMb()};
    };
    const auto [cpuOff, memoryOff] = costOf(false);
    const auto [cpuOn, memoryOn] = costOf(true);
    const bool aheadRan = live.player && live.player->prebuffer() && !live.player->prebuffer()->address().isEmpty();
    std::printf("engine playing ahead: %+.1f MB resident, %+.1f %% of one core (%.1f %% -> %.1f %%)%s\n",
                memoryOn - memoryOff, cpuOn - cpuOff, cpuOff, cpuOn, aheadRan ? "" : " [it did not run]");
    settings.prebufferChannels = QStringLiteral("auto");

    std::printf("summary open_ratio_max=%.2f switch_prebuffered_ratio=%.2f\n", openRatioMax,
                cold > 0 && prebuffered > 0 ? prebuffered / cold : 0);
    repository.setPlaybackAccount(account);
    app.stop();
    return 0;
}
