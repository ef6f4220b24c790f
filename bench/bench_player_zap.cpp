// Zap time through the players, on both drawing paths: open -> first rendered frame through the
// channel player (live MPEG-TS and HLS) and through the player screen (movie), each beside the
// bare engine's figure on the same address measured in turns with it, and the interface thread's
// time spent building the screen; a channel switch while one plays beside a cold open of the
// channel player; a change to the neighbour played ahead on Live TV (key -> first frame of the
// new channel drawn), and what the engine playing ahead costs in memory and processor time.
//
//   bench_player_zap [runs]
//
// The rows come first from the software path (offscreen), then from the OpenGL path: the bench
// runs itself again under tests/run-on-xvfb (a private X display, xcb, Qt Quick on OpenGL) and
// prints that run's rows. Then two soaks on the software path: 200 channel changes with the
// neighbour played ahead (resident memory after 20 and after 200), and an hour of the provider's
// live stream sent at 40 times its rate with a one-minute pause buffer (the buffer's file against
// a minute of the stream). Prints medians and one summary line; never fails on speed.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "channels/channel_player_state.h"
#include "channels/channel_prebuffer.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"
#include "repositories/player/player_repository.h"
#include "shared/config/settings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mpv/render.h>
#include <mpv/render_gl.h>
#include <sys/resource.h>
#include <time.h>

namespace {

// Runs per figure; the first argument changes it (more runs, steadier medians on a busy machine).
int runs = 7;
// This run draws through Qt Quick on OpenGL (the run under tests/run-on-xvfb).
bool openGl = false;

// Every row carries the drawing path it was measured on.
const char *path()
{
    return openGl ? "[opengl]  " : "[software]";
}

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

// Two figures taken in turns, so that a machine whose load changes during the run weighs on both
// alike. After each, the loop runs a moment: an engine let go has the pool make the next one on
// the loop's next turn, work that belongs to neither figure.
std::pair<QList<double>, QList<double>> measureInTurns(const std::function<double()> &first,
                                                       const std::function<double()> &second)
{
    QList<double> firsts, seconds;
    first(); // warm-ups outside the figures
    QTest::qWait(300);
    second();
    QTest::qWait(300);
    for (int i = 0; i < runs; ++i) {
        for (auto [once, times] : {std::pair{&first, &firsts}, std::pair{&second, &seconds}}) {
            const double t = (*once)();
            if (t >= 0)
                *times << t;
            QThreadPool::globalInstance()->waitForDone();
            QTest::qWait(300);
        }
    }
    return {firsts, seconds};
}

// Waits for the bare engine's first frame: drawn (by `draw`, which renders when libmpv has a new
// frame and says whether it did) and the state saying it plays, in whichever order they come.
double waitForEngineFrame(MpvPlayer &player, const QElapsedTimer &clock, const std::function<bool()> &draw)
{
    bool drawn = false;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        drawn = draw() || drawn;
        if (drawn && player.state()->playing() && !player.state()->buffering())
            return double(clock.nsecsElapsed()) / 1e6;
        QThread::usleep(200);
    }
    return -1;
}

// The bare engine on the software path: open -> first frame drawn through a software render
// context, at the size the screens draw it (the 1280x720 window).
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
    const double elapsed = waitForEngineFrame(player, clock, [&] {
        if (!(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
            return false;
        mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context, render);
        return true;
    });
    player.release();
    return elapsed;
}

// An OpenGL context of the bench's own with a 1280x720 framebuffer, for the bare engine on the
// OpenGL path.
struct GlTarget
{
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;

    bool make()
    {
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        framebuffer = std::make_unique<QOpenGLFramebufferObject>(1280, 720);
        return framebuffer->isValid();
    }
    ~GlTarget()
    {
        if (framebuffer && context.makeCurrent(&surface))
            framebuffer.reset();
    }
};

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *current = QOpenGLContext::currentContext();
    return current ? reinterpret_cast<void *>(current->getProcAddress(name)) : nullptr;
}

// The bare engine on the OpenGL path: open -> first frame drawn into a framebuffer through an
// OpenGL render context (finished, as a swap would wait for it).
double engineOnceGl(GlTarget &target, const QString &url)
{
    MpvPlayer player;
    // libmpv takes one render context per core.
    player.dropSoftwareContext();
    if (!target.context.makeCurrent(&target.surface))
        return -1;
    mpv_opengl_init_params init{glProcAddress, nullptr};
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context *context = nullptr;
    if (mpv_render_context_create(&context, player.engine().handle().get(), params) < 0) {
        player.release();
        return -1;
    }
    player.renderContextAttached();
    QElapsedTimer clock;
    clock.start();
    player.open(url);
    mpv_opengl_fbo fbo{int(target.framebuffer->handle()), 1280, 720, 0};
    int flip = 0;
    const double elapsed = waitForEngineFrame(player, clock, [&] {
        if (!(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
            return false;
        target.context.makeCurrent(&target.surface);
        mpv_render_param render[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context, render);
        target.context.functions()->glFinish();
        return true;
    });
    player.renderContextDetached();
    target.context.makeCurrent(&target.surface);
    mpv_render_context_free(context);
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
        MpvPlayer *player = video->player();
        if (video->framesRendered() > framesBefore && player && player->state()->playing() &&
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
    static_cast<void>(
        QTest::qWaitFor([&app] { return app.find(QStringLiteral("homeScreen")) != nullptr; }, 10000));
    QTest::qWait(300);
}

// One open through a screen: the first frame's time, and the interface thread's time in the
// open itself (the screen is built there: the players come in without a transition), as time
// passed and as processor time of that thread (what a busy machine does not stretch).
struct ScreenOpen
{
    double frame{-1};
    double built{-1};
    double builtCpu{-1};
};

double threadProcessorMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

ScreenOpen screenOnce(AppDriver &app, QmlAppShell::Screen screen, const QVariantMap &properties,
                      const QString &name)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadProcessorMs();
    ScreenOpen open;
    if (!app.shell().open(screen, properties))
        return open;
    open.built = double(clock.nsecsElapsed()) / 1e6;
    open.builtCpu = threadProcessorMs() - cpu;
    open.frame = firstFrame(app, name, clock);
    backHome(app);
    return open;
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
    const int before = video->framesRendered();
    const QString address = state->deriveAddress().replace("/" + from + ".", "/" + to + ".");
    // The new file's first frame: after the engine restarted playback on the new address.
    int framesAtStart = -1;
    MpvPlayer *player = video->player();
    const auto started = QObject::connect(player->state(), &MpvPlayerState::playbackStarted, [&] {
        if (player->state()->queueAddress() == address && framesAtStart < 0)
            framesAtStart = video->framesRendered();
    });
    clock.restart();
    state->setChannelId(to);
    double elapsed = -1;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const int frames = video->framesRendered();
        if (framesAtStart >= 0 && frames > qMax(framesAtStart, before) - 1 && frames > before) {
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

double residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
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
    static_cast<void>(QTest::qWaitFor(
        [&] {
            QQuickItem *screen = app.find(QStringLiteral("channelsScreen"));
            QQuickItem *view = app.find(QStringLiteral("livePlayer"));
            live.state = screen ? screen->findChild<QObject *>(QStringLiteral("channelsState")) : nullptr;
            live.player =
                view ? view->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState")) : nullptr;
            live.video = view ? view->findChild<MpvVideoItem *>(QStringLiteral("playerVideo")) : nullptr;
            return live.state && live.player && live.video && live.player->player() &&
                   live.player->player()->state()->playing() && !live.player->player()->state()->buffering();
        },
        20000));
    if (live.state)
        QMetaObject::invokeMethod(live.state, "showFullWindow");
    return live;
}

// The neighbour plays unseen, a moment after the shown channel's first picture.
bool waitForNeighbourAhead(const LiveScreen &live)
{
    return QTest::qWaitFor(
        [&] {
            ChannelPrebuffer *ahead = live.player->prebuffer();
            return ahead && !ahead->address().isEmpty() && ahead->hidden() &&
                   ahead->hidden()->state()->playing() && !ahead->hidden()->state()->buffering();
        },
        20000);
}

// A key that changes the channel: -> the new channel's first frame drawn (ms), with `expected`
// the engine that must draw it (the one played ahead; null: the change opens the channel afresh
// on the engine shown, and the frame must be of the new file).
double changeOnce(AppDriver &app, const LiveScreen &live, Qt::Key key, MpvPlayer *expected)
{
    const QString before = live.player->playAddress();
    const auto arrived = [&] {
        MpvPlayer *shown = live.video->player();
        if (!shown)
            return false;
        if (expected)
            return shown == expected;
        const QString address = live.player->playAddress();
        return address != before && shown->state()->queueAddress() == address && shown->state()->playing() &&
               !shown->state()->buffering();
    };
    QElapsedTimer clock;
    double drawn = -1;
    // The software path may draw the frame while the key is still being handled: timed where it is
    // drawn. The OpenGL path draws on its render thread: its frames are counted from here, from
    // the moment the new channel is there.
    QMetaObject::Connection frames;
    if (MpvSwRenderItem *renderer = live.video->softwareRenderer())
        frames = QObject::connect(renderer, &MpvSwRenderItem::frameRendered, [&] {
            if (drawn < 0 && arrived())
                drawn = double(clock.nsecsElapsed()) / 1e6;
        });
    // Frames drawn before the new channel's: until the hand-over to the engine played ahead, or
    // (opened afresh) until the key has been handled, when the old file has been stopped.
    int framesBefore = -1;
    QMetaObject::Connection handOver;
    if (!frames && expected)
        handOver = QObject::connect(live.video, &MpvVideoItem::playerChanged, [&] {
            if (framesBefore < 0 && arrived())
                framesBefore = live.video->framesRendered();
        });
    clock.start();
    app.pressKey(key);
    if (!expected)
        framesBefore = live.video->framesRendered();
    while (drawn < 0 && clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (!frames && framesBefore >= 0 && arrived() && live.video->framesRendered() > framesBefore)
            drawn = double(clock.nsecsElapsed()) / 1e6;
        QThread::usleep(200);
    }
    QObject::disconnect(handOver);
    QObject::disconnect(frames);
    return drawn;
}

// Next with the neighbour played ahead: key -> the new channel's first frame drawn.
double prebufferedChangeOnce(AppDriver &app, const LiveScreen &live)
{
    if (!waitForNeighbourAhead(live))
        return -1;
    spin(300); // a few frames decoded unseen
    return changeOnce(app, live, Qt::Key_PageDown, live.player->prebuffer()->hidden());
}

// The figures the summary takes from one path's rows.
struct PathFigures
{
    double openRatioMax{0};
    double switchPrebufferedRatio{0};
};

// The rows of the drawing path this run draws through. Live TV is left open, playing.
PathFigures pathRows(AppDriver &app, LiveScreen &live)
{
    PathFigures figures;
    ContentBloc &contents = app.get<ContentBloc>();
    PlayerRepository &repository = app.get<PlayerRepository>();
    const PlaybackAccount account = repository.playbackAccount();
    const QString channel = QStringLiteral("2");
    const QString movie = contents.state().movies.at(2)->id();
    GlTarget glTarget;
    if (openGl && !glTarget.make()) {
        std::printf("%s the bench's own OpenGL context could not be made\n", path());
        return figures;
    }

    std::printf("%s zap time through the players, open -> first rendered frame, median of %d runs (ms)\n",
                path(), runs);
    std::printf("%s %-22s %10s %10s %10s %10s %10s\n", path(), "stream", "engine", "screen", "ratio", "built",
                "built cpu");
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
        QList<double> built, builtCpu;
        const auto [engines, screens] = measureInTurns(
            [&] { return openGl ? engineOnceGl(glTarget, url) : engineOnce(url); },
            [&] {
                const ScreenOpen open =
                    live ? screenOnce(app, QmlAppShell::ChannelPlayer,
                                      {{"kind", "channel"}, {"channelId", channel}},
                                      QStringLiteral("channelPlayerScreen"))
                         : screenOnce(app, QmlAppShell::Player, {{"kind", "movie"}, {"itemId", movie}},
                                      QStringLiteral("playerScreen"));
                if (open.built >= 0) {
                    built << open.built;
                    builtCpu << open.builtCpu;
                }
                return open.frame;
            });
        const double engine = median(engines);
        const double screen = median(screens);
        std::printf("%s %-22s %10.1f %10.1f %9.2fx %10.1f %10.1f\n", path(), row.name, engine, screen,
                    engine > 0 ? screen / engine : 0, median(built), median(builtCpu));
        if (engine > 0)
            figures.openRatioMax = std::max(figures.openRatioMax, screen / engine);
    }

    PlaybackAccount ts = account;
    ts.streamFormat = QStringLiteral("ts");
    repository.setPlaybackAccount(ts);
    const double cold = median(measure([&] {
        return screenOnce(app, QmlAppShell::ChannelPlayer, {{"kind", "channel"}, {"channelId", channel}},
                          QStringLiteral("channelPlayerScreen"))
            .frame;
    }));
    const double zap = median(measure([&] { return switchOnce(app, QStringLiteral("1"), channel); }));
    std::printf("%s %-22s %10s %10.1f\n", path(), "cold open, live TS", "", cold);
    std::printf("%s %-22s %10s %10.1f %9.2fx (of the cold open)\n", path(), "channel switch", "", zap,
                cold > 0 ? zap / cold : 0);

    // Live TV: Next to the neighbour played ahead.
    Settings &settings = app.get<Settings>();
    live = openLive(app);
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
    figures.switchPrebufferedRatio = cold > 0 && prebuffered > 0 ? prebuffered / cold : 0;
    std::printf("%s %-22s %10s %10.1f %9.2fx (of the cold open)\n", path(), "next, played ahead", "",
                prebuffered, figures.switchPrebufferedRatio);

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
        return std::pair<double, double>{(processorMs() - cpu) / 10000.0 * 100.0, residentKb() / 1024.0};
    };
    const auto [cpuOff, memoryOff] = costOf(false);
    const auto [cpuOn, memoryOn] = costOf(true);
    const bool aheadRan =
        live.player && live.player->prebuffer() && !live.player->prebuffer()->address().isEmpty();
    std::printf("%s engine playing ahead: %+.1f MB resident, %+.1f %% of one core (%.1f %% -> %.1f %%)%s\n",
                path(), memoryOn - memoryOff, cpuOn - cpuOff, cpuOff, cpuOn,
                aheadRan ? "" : " [it did not run]");
    settings.prebufferChannels = QStringLiteral("auto");
    repository.setPlaybackAccount(account);
    return figures;
}

// The OpenGL path's rows: this bench again, under tests/run-on-xvfb, its lines printed as they
// come. Its figures come back on a line of their own ("figures ...").
PathFigures openGlRows()
{
    PathFigures figures;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(QEV_RUN_ON_XVFB),
                {QCoreApplication::applicationFilePath(), QString::number(runs), QStringLiteral("--rows")});
    if (!child.waitForStarted(10000)) {
        std::printf("[opengl]   the OpenGL run did not start: %s\n", qPrintable(child.errorString()));
        return figures;
    }
    QByteArray pending;
    const auto forward = [&] {
        pending += child.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("figures ")) {
                for (const QByteArray &field : line.mid(8).split(' ')) {
                    const QList<QByteArray> pair = field.split('=');
                    if (pair.size() == 2 && pair[0] == "open_ratio_max")
                        figures.openRatioMax = pair[1].toDouble();
                    else if (pair.size() == 2 && pair[0] == "switch_prebuffered_ratio")
                        figures.switchPrebufferedRatio = pair[1].toDouble();
                }
                continue;
            }
            std::printf("%s\n", line.constData());
            std::fflush(stdout);
        }
    };
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(200);
        forward();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    forward();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::printf("[opengl]   the OpenGL run ended with status %d\n", child.exitCode());
    return figures;
}

// Soak: channel changes in Live TV's full window, each to the neighbour played ahead (at either
// end of the list the direction turns, that one change opening afresh), with resident memory
// after `early` and after `total` changes. kB per change between them; 0 when it did not run.
double changesSoak(AppDriver &app, const LiveScreen &live)
{
    constexpr int early = 20, total = 200;
    if (!live.player) {
        std::printf("[software] soak, %d changes: Live TV did not open\n", total);
        return 0;
    }
    bool forward = true;
    int ahead = 0, failed = 0;
    double residentEarly = 0, residentLate = 0;
    QList<double> times;
    const auto settle = [] {
        spin(1000);
        QThreadPool::globalInstance()->waitForDone();
        return residentKb();
    };
    for (int change = 1; change <= total; ++change) {
        double t = -1;
        if (live.player->neighbourId().isEmpty()) {
            // The end of the list in this direction: back the other way.
            forward = !forward;
            t = changeOnce(app, live, forward ? Qt::Key_PageDown : Qt::Key_PageUp, nullptr);
        } else if (waitForNeighbourAhead(live)) {
            t = changeOnce(app, live, forward ? Qt::Key_PageDown : Qt::Key_PageUp,
                           live.player->prebuffer()->hidden());
            if (t >= 0)
                ++ahead;
        }
        if (t < 0)
            ++failed;
        else
            times << t;
        if (change == early)
            residentEarly = settle();
    }
    residentLate = settle();
    const double perChange = (residentLate - residentEarly) / (total - early);
    std::printf(
        "[software] soak, %d channel changes (%d to the neighbour played ahead, %d not drawn), median "
        "%.1f ms\n",
        total, ahead, failed, median(times));
    std::printf(
        "[software]   resident memory after %d changes %.0f kB, after %d %.0f kB: %+.1f kB a change\n", early,
        residentEarly, total, residentLate, perChange);
    return perChange;
}

// Soak: an hour of the provider's live stream, sent at 40 times its rate for a minute and a half,
// in the channel player with a one-minute pause buffer (renewed once it has held the stream for
// its minute). The buffer's file (largest and at the end) against a minute of the stream at its
// own rate; 0 when it did not run.
double pauseBufferSoak(AppDriver &app, const QString &channel)
{
    constexpr int minutes = 1, rate = 40, seconds = 90;
    QTemporaryDir folder;
    const MpvPlayer::Timeshift before = MpvPlayer::timeshift();
    MpvPlayer::setTimeshift({minutes, folder.path()});
    const double streamRate =
        app.provider().control(QStringLiteral("/control/live")).value("bytes_per_second").toDouble();
    double ratio = 0;
    QElapsedTimer clock;
    clock.start();
    app.shell().open(QmlAppShell::ChannelPlayer, {{"kind", "channel"}, {"channelId", channel}});
    if (firstFrame(app, QStringLiteral("channelPlayerScreen"), clock) < 0 || streamRate <= 0) {
        std::printf("[software] soak, pause buffer: the channel did not play\n");
    } else {
        QQuickItem *screen = app.find(QStringLiteral("channelPlayerScreen"));
        auto *state = screen->findChild<ChannelPlayerState *>(QStringLiteral("channelPlayerState"));
        app.provider().control(QStringLiteral("/control/live?rate=%1").arg(rate));
        qint64 largest = 0, last = 0;
        int renewals = 0;
        bool kept = false;
        clock.restart();
        while (clock.elapsed() < seconds * 1000) {
            spin(200);
            MpvPlayer *player = state->player();
            if (!player)
                continue;
            kept = kept || player->hasPauseBuffer();
            const qint64 bytes = player->pauseBufferBytes();
            // A renewed buffer starts a new file.
            if (bytes < last / 2)
                ++renewals;
            largest = std::max(largest, bytes);
            last = bytes;
        }
        app.provider().control(QStringLiteral("/control/live?rate=1"));
        const double minuteOfStream = minutes * 60 * streamRate;
        ratio = largest / minuteOfStream;
        std::printf("[software] soak, pause buffer of %d min, %d s of the live stream at %dx its rate (%.0f "
                    "kB/s)%s\n",
                    minutes, seconds, rate, streamRate / 1000, kept ? "" : " [no pause buffer was kept]");
        std::printf(
            "[software]   buffer file at the end %.1f MB, largest %.1f MB (%d renewals); %d min of the "
            "stream is %.1f MB: %.2fx\n",
            last / 1e6, largest / 1e6, renewals, minutes, minuteOfStream / 1e6, ratio);
    }
    backHome(app);
    MpvPlayer::setTimeshift(before);
    return ratio;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QEV_MPV_AO", "null");
    openGl = AppDriver::openGlRun();
    // The software path draws offscreen; the OpenGL one on the display tests/run-on-xvfb made.
    if (!openGl && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc > 1 && std::atoi(argv[1]) > 0)
        runs = std::atoi(argv[1]);
    // The run under tests/run-on-xvfb prints its rows only.
    const bool rowsOnly = openGl || application.arguments().contains(QStringLiteral("--rows"));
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

    LiveScreen live;
    const PathFigures figures = pathRows(app, live);
    std::fflush(stdout);
    if (rowsOnly) {
        std::printf("figures open_ratio_max=%.2f switch_prebuffered_ratio=%.2f\n", figures.openRatioMax,
                    figures.switchPrebufferedRatio);
        app.stop();
        return 0;
    }

    // Live TV waits at home while the OpenGL run draws.
    backHome(app);
    const PathFigures gl = openGlRows();

    live = openLive(app);
    const double perChange = changesSoak(app, live);
    backHome(app);
    const double pauseBufferRatio = pauseBufferSoak(app, QStringLiteral("2"));

    std::printf("summary open_ratio_max=%.2f switch_prebuffered_ratio=%.2f switch_prebuffered_ratio_gl=%.2f "
                "rss_kb_per_change=%.1f pause_buffer_ratio=%.2f\n",
                std::max(figures.openRatioMax, gl.openRatioMax), figures.switchPrebufferedRatio,
                gl.switchPrebufferedRatio, perChange, pauseBufferRatio);
    app.stop();
    return 0;
}
