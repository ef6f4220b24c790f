// The live channels screen in the real interface (offscreen, software scene graph) on a
// 400k-channel M3U playlist served by the local provider. Opening the screen, a category change
// and a 3-letter search are each timed to the first frame after them, beside the same operation
// on the bare list models (the model figure) measured in the same run, so the difference is what
// the screen adds (target: one frame, 16 ms). Then channel changes in the preview are timed to
// the first frame of the new stream, beside the same change on a bare engine (target: 1.2x).
// The playlist's streams and logos point at a second local provider. Never fails on speed.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "bench_catalogue.h"
#include "blocs/content/content_bloc.h"
#include "lists/catalogue_lists.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <mpv/render.h>

using namespace Qt::StringLiterals;

namespace {

int channelCount = 400000;
constexpr int runs = 7;
// Channels of the stream provider's stock catalogue; the playlist's ids cycle through them.
constexpr int streamIds = 40;

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The best of three runs of `run`, each after `prepare` (not timed).
double bareModel(const std::function<void()> &prepare, const std::function<void()> &run)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        if (prepare)
            prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, msSince(timer));
    }
    return best;
}

void listRow(const char *what, double screen, double model)
{
    std::printf("  %-34s %9.2f ms to the frame   model %8.2f ms   screen adds %8.2f ms %s\n", what, screen,
                model, screen - model, screen - model <= 16.0 ? "" : "(over one frame, 16 ms)");
}

// A bare engine drawing through a software render context, as the screen's video item does.
class BareEngine
{
public:
    BareEngine()
    {
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_player.engine().handle().get(), params) >= 0)
            m_player.renderContextAttached();
        else
            m_context = nullptr;
    }
    ~BareEngine()
    {
        if (m_context) {
            mpv_render_context_free(m_context);
            m_player.renderContextDetached();
        }
        m_player.release();
    }
    BareEngine(const BareEngine &) = delete;
    BareEngine &operator=(const BareEngine &) = delete;

    // Opens `url` and draws until a frame of it is drawn while it plays; ms, or -1.
    double open(const QString &url)
    {
        if (!m_context)
            return -1;
        bool started = false;
        const auto connection = QObject::connect(m_player.state(), &MpvPlayerState::playbackStarted, [&] {
            if (m_player.state()->queueAddress() == url)
                started = true;
        });
        QElapsedTimer clock;
        clock.start();
        m_player.open(url);
        QImage frame(320, 240, QImage::Format_RGB32);
        int size[2] = {320, 240};
        size_t stride = size_t(frame.bytesPerLine());
        double elapsed = -1;
        while (clock.elapsed() < 15000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) {
                mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                             {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                             {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                             {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                mpv_render_context_render(m_context, render);
                if (started && m_player.state()->playing() && !m_player.state()->buffering()) {
                    elapsed = msSince(clock);
                    break;
                }
            }
            QThread::usleep(200);
        }
        QObject::disconnect(connection);
        return elapsed;
    }

private:
    MpvPlayer m_player;
    mpv_render_context *m_context{nullptr};
};

} // namespace

class Bench
{
public:
    int run();

private:
    // Runs `change`, waits for `ready`, then for the window's next frame; ms in between.
    double toNextFrame(const std::function<void()> &change, const std::function<bool()> &ready = {});
    // Selects the channel of `row` in the preview; ms until the preview drew a frame of it.
    double previewChange(QObject *state, int row);
    QObject *liveState() const
    {
        QQuickItem *screen = m_app.find(u"channelsScreen"_s);
        return screen ? screen->findChild<QObject *>(u"channelsState"_s) : nullptr;
    }

    ProviderProcess m_streams;
    AppDriver m_app;
    int m_frames{0};
};

double Bench::toNextFrame(const std::function<void()> &change, const std::function<bool()> &ready)
{
    QElapsedTimer timer;
    timer.start();
    change();
    if (ready)
        (void)QTest::qWaitFor(ready, 60000);
    const int before = m_frames;
    m_app.window()->update();
    (void)QTest::qWaitFor([&] { return m_frames > before; }, 60000);
    return msSince(timer);
}

double Bench::previewChange(QObject *state, int row)
{
    QQuickItem *preview = m_app.find(u"livePlayer"_s);
    auto *video = preview ? preview->findChild<MpvVideoItem *>(u"playerVideo"_s) : nullptr;
    MpvSwRenderItem *renderer = video ? video->softwareRenderer() : nullptr;
    MpvPlayer *player = video ? video->player() : nullptr;
    auto *channels = state->property("channels").value<ChannelListModel *>();
    const ChannelPtr channel = channels ? channels->channelAt(row) : nullptr;
    if (!renderer || !player || !channel)
        return -1;
    const QString address = channel->m3uUrl();
    int framesAtStart = -1;
    const auto started = QObject::connect(player->state(), &MpvPlayerState::playbackStarted, [&] {
        if (player->state()->queueAddress() == address && framesAtStart < 0)
            framesAtStart = renderer->framesRendered();
    });
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(state, "selectChannel", Q_ARG(int, row));
    double elapsed = -1;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (framesAtStart >= 0 && renderer->framesRendered() > framesAtStart && player->state()->playing() &&
            !player->state()->buffering()) {
            elapsed = msSince(clock);
            break;
        }
        QThread::usleep(200);
    }
    QObject::disconnect(started);
    return elapsed;
}

int Bench::run()
{
    std::printf("live screen, M3U playlist of %d channels\n", channelCount);
    if (!m_streams.start()) {
        std::printf("cannot start the stream provider: %s\n", qPrintable(m_streams.errorString()));
        return 1;
    }
    QTemporaryDir folder;
    const QString playlist = folder.filePath(u"channels.m3u"_s);
    {
        PlaylistTargets targets;
        targets.streamBase = (m_streams.baseUrl() + u"/live/demo/demo/"_s).toUtf8();
        targets.logoBase = (m_streams.baseUrl() + u"/images/logo/"_s).toUtf8();
        targets.ids = streamIds;
        QFile file(playlist);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeChannelPlaylist(channelCount, targets)) < 0) {
            std::printf("cannot write %s\n", qPrintable(playlist));
            return 1;
        }
    }
    // A 400k list takes longer than the usual request time limit to arrive.
    if (!m_app.start({u"--m3u-file"_s, playlist},
                     [](Settings &settings) { settings.requestTimeoutSeconds = 0; })) {
        std::printf("cannot start: %s\n", qPrintable(m_app.errorString()));
        return 1;
    }
    QQuickWindow *window = m_app.window();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++m_frames; });
    ContentBloc &contents = m_app.get<ContentBloc>();
    QElapsedTimer started;
    started.start();
    (void)QTest::qWaitFor(
        [&] {
            return m_app.find(u"homeScreen"_s) && contents.state().status != ContentProcessStatus::LOADING &&
                   contents.state().channels.size() >= channelCount;
        },
        480000);
    std::printf("  catalogue: %lld channels, %lld categories after %.1f s\n",
                qlonglong(contents.state().channels.size()),
                qlonglong(contents.state().channelCategories.size()), started.nsecsElapsed() / 1e9);
    if (contents.state().channels.size() < channelCount) {
        std::printf("  the playlist did not load: status %s\n",
                    qPrintable(toString(contents.state().status)));
        return 1;
    }
    QTest::qWait(500);

    // The model figures: the same lists the screen keeps, built and changed bare.
    Registry &registry = m_app.fixture().registry();
    const double modelOpen = bareModel({}, [&] {
        CatalogueLists lists(registry, ContentsType::channel);
        lists.channels()->setCategoryId(lists.categories()->idAt(0));
    });
    CatalogueLists lists(registry, ContentsType::channel);
    CategoryListModel &categories = *lists.categories();
    ChannelListModel &channels = *lists.channels();
    const QString firstCategory = categories.idAt(0);
    const int allRow = categories.rowOfId(u"all"_s);
    const int groupRow = std::min(categories.rowCount() - 1, allRow + 5);
    const QString group = categories.idAt(groupRow);
    const QString needle = u"spo"_s;
    const double modelToAll =
        bareModel([&] { channels.setCategoryId(firstCategory); }, [&] { channels.setCategoryId(u"all"_s); });
    const double modelToGroup =
        bareModel([&] { channels.setCategoryId(u"all"_s); }, [&] { channels.setCategoryId(group); });
    channels.setCategoryId(u"all"_s);
    const double modelSearch =
        bareModel([&] { channels.setSearchText(QString()); }, [&] { channels.setSearchText(needle); });
    channels.setSearchText(QString());

    const double open = toNextFrame([&] { m_app.shell().open(QmlAppShell::Live); },
                                    [&] { return m_app.find(u"liveCategory0"_s) != nullptr; });
    std::printf("  (opens on \"%s\"; \"all\" is row %d, the group is \"%s\")\n", qPrintable(firstCategory),
                allRow, qPrintable(categories.categoryAt(groupRow).title));
    listRow("open Live TV (first lists)", open, modelOpen);
    QTest::qWait(1000);
    QObject *state = liveState();
    if (!state) {
        std::printf("  no live screen\n");
        return 1;
    }
    const double toAll =
        toNextFrame([&] { QMetaObject::invokeMethod(state, "selectCategory", Q_ARG(int, allRow)); },
                    [&] { return m_app.find(u"liveChannel0"_s) != nullptr; });
    listRow("category change to \"all\"", toAll, modelToAll);
    QTest::qWait(500);
    const double search = toNextFrame([&] { state->setProperty("searchText", needle); });
    listRow("3-letter search in \"all\"", search, modelSearch);
    QTest::qWait(500);
    toNextFrame([&] { state->setProperty("searchText", QString()); });
    QTest::qWait(500);
    const double toGroup =
        toNextFrame([&] { QMetaObject::invokeMethod(state, "selectCategory", Q_ARG(int, groupRow)); });
    listRow("category change to a group", toGroup, modelToGroup);
    QTest::qWait(500);
    toNextFrame([&] { QMetaObject::invokeMethod(state, "selectCategory", Q_ARG(int, allRow)); });
    QTest::qWait(500);

    // Channel changes: the preview of the screen against a bare engine on the same addresses.
    auto *shown = state->property("channels").value<ChannelListModel *>();
    if (!shown || shown->rowCount() < runs + 2) {
        std::printf("  too few channels shown\n");
        return 1;
    }
    const double firstPreview = previewChange(state, 0);
    QList<double> screenChanges;
    for (int row = 1; row <= runs; ++row) {
        screenChanges << previewChange(state, row);
        QThreadPool::globalInstance()->waitForDone();
    }
    screenChanges.removeAll(-1);
    QList<double> engineChanges;
    {
        BareEngine engine;
        engine.open(shown->channelAt(0)->m3uUrl());
        for (int row = 1; row <= runs; ++row)
            engineChanges << engine.open(shown->channelAt(row)->m3uUrl());
    }
    engineChanges.removeAll(-1);
    const double screenZap = median(screenChanges);
    const double engineZap = median(engineChanges);
    std::printf("  %-34s %9.1f ms (first channel, engine cold)\n", "preview, first frame", firstPreview);
    std::printf("  %-34s %9.1f ms   engine %8.1f ms   ratio %5.2fx %s (median of %lld and %lld)\n",
                "channel change -> first frame", screenZap, engineZap,
                engineZap > 0 ? screenZap / engineZap : 0.0,
                engineZap > 0 && screenZap / engineZap <= 1.2 ? "" : "(over 1.2x)",
                qlonglong(screenChanges.size()), qlonglong(engineChanges.size()));
    m_app.stop();
    m_streams.stop();
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QEV_MPV_AO", "null");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        channelCount = QByteArray(argv[1]).toInt();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (qEnvironmentVariableIsEmpty("QEV_BUILD_DIR"))
        qputenv("QEV_BUILD_DIR", QFileInfo(QCoreApplication::applicationDirPath()).path().toUtf8());
    Bench bench;
    return bench.run();
}
