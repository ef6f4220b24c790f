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
#include "live/channels_screen_state.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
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

void listRow(const char *what, double screen, double sync, double model)
{
    std::printf(
        "  %-34s %9.2f ms to the frame (%7.2f before it)   model %8.2f ms   screen adds %8.2f ms %s\n", what,
        screen, sync, model, screen - model, screen - model <= 16.0 ? "" : "(over one frame, 16 ms)");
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
    // The part of the last toNextFrame() before the frame was asked for.
    double m_lastSync{0};
};

double Bench::toNextFrame(const std::function<void()> &change, const std::function<bool()> &ready)
{
    QElapsedTimer timer;
    timer.start();
    change();
    if (ready)
        (void)QTest::qWaitFor(ready, 60000);
    m_lastSync = msSince(timer);
    const int before = m_frames;
    m_app.window()->update();
    (void)QTest::qWaitFor([&] { return m_frames > before; }, 60000);
    return msSince(timer);
}

double Bench::previewChange(QObject *state, int row)
{
    // The screen's engine exists with the screen; the preview's video item only once a channel
    // is selected.
    QQuickItem *screen = m_app.find(u"channelsScreen"_s);
    MpvPlayer *player = screen ? screen->findChild<MpvPlayer *>() : nullptr;
    auto *channels = state->property("channels").value<ChannelListModel *>();
    const ChannelPtr channel = channels ? channels->channelAt(row) : nullptr;
    if (!player || !channel) {
        std::printf("  nothing to watch: engine %d, channel %d\n", player != nullptr, channel != nullptr);
        return -1;
    }
    const auto renderer = [&]() -> MpvSwRenderItem * {
        QQuickItem *preview = m_app.find(u"livePlayer"_s, true);
        auto *video = preview ? preview->findChild<MpvVideoItem *>(u"playerVideo"_s) : nullptr;
        return video ? video->softwareRenderer() : nullptr;
    };
    const QString address = channel->m3uUrl();
    // Frames drawn when the new stream started; 0 when the video item did not exist yet.
    int framesAtStart = -1;
    const auto started = QObject::connect(player->state(), &MpvPlayerState::playbackStarted, [&] {
        if (player->state()->queueAddress() == address && framesAtStart < 0)
            framesAtStart = renderer() ? renderer()->framesRendered() : 0;
    });
    QElapsedTimer clock;
    clock.start();
    // With no picture before (the first channel), the engine playing the address is enough:
    // there is no older stream whose frames could be taken for the new one.
    const bool firstPicture = renderer() == nullptr;
    QMetaObject::invokeMethod(state, "selectChannel", Q_ARG(int, row));
    double elapsed = -1;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (firstPicture && framesAtStart < 0 && player->state()->queueAddress() == address)
            framesAtStart = 0;
        MpvSwRenderItem *drawn = framesAtStart >= 0 ? renderer() : nullptr;
        if (drawn && drawn->framesRendered() > framesAtStart && player->state()->playing() &&
            !player->state()->buffering()) {
            elapsed = msSince(clock);
            break;
        }
        QThread::usleep(200);
    }
    QObject::disconnect(started);
    if (elapsed < 0)
        std::printf("  row %d: no new frame; wanted %s, engine at %s, playing %d, buffering %d, started %d\n",
                    row, qPrintable(address), qPrintable(player->state()->queueAddress()),
                    player->state()->playing(), player->state()->buffering(), framesAtStart);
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
    // An M3U playlist has no "all": its first category is "recent", then "favorites", then the
    // groups of the list (1000 channels each here).
    const QString firstCategory = categories.idAt(0);
    const int groupRow = std::min(categories.rowCount() - 1, 2);
    const int otherGroupRow = std::min(categories.rowCount() - 1, 9);
    const QString group = categories.idAt(groupRow);
    const QString otherGroup = categories.idAt(otherGroupRow);
    const QString needle = u"spo"_s;
    const double modelToGroup =
        bareModel([&] { channels.setCategoryId(firstCategory); }, [&] { channels.setCategoryId(group); });
    channels.setCategoryId(group);
    const double modelSearch =
        bareModel([&] { channels.setSearchText(QString()); }, [&] { channels.setSearchText(needle); });
    channels.setSearchText(QString());
    const double modelToOther =
        bareModel([&] { channels.setCategoryId(group); }, [&] { channels.setCategoryId(otherGroup); });
    // The screen's state alone (its lists, the selection, the guide of a selected channel).
    const double stateMade = bareModel({}, [&] { ChannelsScreenState made(registry); });
    // A look for a channel by id through the whole list, as a player finds its channel.
    const double idScan = bareModel({}, [&] {
        int found = 0;
        for (const ChannelPtr &channel : contents.state().channels)
            found += channel->id() == u"none"_s;
        Q_UNUSED(found);
    });
    std::printf("  %-34s %9.2f ms\n", "a channel looked up by id (scan)", idScan);
    // The screen's own engine is made with it.
    const double engineMade = bareModel({}, [] {
        MpvPlayer player;
        player.release();
    });

    // What a frame costs when nothing changed.
    QList<double> idle;
    for (int i = 0; i < 5; ++i)
        idle << toNextFrame([] {});
    std::printf("  %-34s %9.2f ms (median of 5)\n", "a frame with no change", median(idle));

    // The first visit makes the screen's types for the first time; later ones are the usual case.
    constexpr int visits = 5;
    QList<double> opens, made, syncs;
    for (int visit = 1; visit <= visits; ++visit) {
        QElapsedTimer opening;
        opening.start();
        double created = 0;
        const double open = toNextFrame(
            [&] {
                m_app.shell().open(QmlAppShell::Live);
                created = msSince(opening);
            },
            [&] { return m_app.find(u"liveCategory0"_s) != nullptr; });
        if (visit == 1) {
            listRow("open Live TV, first visit", open, m_lastSync, modelOpen);
            std::printf("  %-34s %9.2f ms of it making the screen\n", "", created);
        } else {
            opens << open;
            made << created;
            syncs << m_lastSync;
        }
        QTest::qWait(700);
        if (visit < visits) {
            m_app.shell().pop();
            (void)QTest::qWaitFor([&] { return !m_app.shell().isOpen(QmlAppShell::Live); }, 10000);
            QTest::qWait(700);
        }
    }
    listRow("open Live TV (median of 4 more)", median(opens), median(syncs), modelOpen);
    std::printf(
        "  %-34s %9.2f ms of it making the screen (its state alone %.2f ms, an engine alone %.2f ms)\n", "",
        median(made), stateMade, engineMade);
    // Where making the screen goes: its parts made alone in the same engine.
    if (QQmlEngine *engine = qmlEngine(m_app.find(u"channelsScreen"_s))) {
        for (const char *part :
             {"ChannelPlayerView", "PlayerView", "PlayerControlBar", "ChannelItem", "CategoryItem"}) {
            QQmlComponent component(engine);
            component.setData("import QtQuick\nimport QevPlayer\n" + QByteArray(part) +
                                  " { width: 400; height: 300 }\n",
                              QUrl(u"bench:///part.qml"_s));
            bool madeOne = true;
            const double made = bareModel({}, [&] {
                QObject *object = component.create();
                madeOne = madeOne && object;
                delete object;
            });
            std::printf("  %-34s %9.2f ms to make alone%s\n", part, made,
                        madeOne ? ""
                                : qPrintable(u" (not made: "_s + component.errorString().trimmed() + u")"_s));
        }
    }
    std::printf("  (opens on \"%s\"; the groups are \"%s\" and \"%s\")\n", qPrintable(firstCategory),
                qPrintable(categories.categoryAt(groupRow).title),
                qPrintable(categories.categoryAt(otherGroupRow).title));
    QObject *state = liveState();
    if (!state) {
        std::printf("  no live screen\n");
        return 1;
    }
    const double toGroup =
        toNextFrame([&] { QMetaObject::invokeMethod(state, "selectCategory", Q_ARG(int, groupRow)); },
                    [&] { return m_app.find(u"liveChannel0"_s) != nullptr; });
    listRow("category change to a group", toGroup, m_lastSync, modelToGroup);
    QTest::qWait(500);
    const double search = toNextFrame([&] { state->setProperty("searchText", needle); });
    listRow("3-letter search in the group", search, m_lastSync, modelSearch);
    QTest::qWait(500);
    toNextFrame([&] { state->setProperty("searchText", QString()); });
    QTest::qWait(500);
    const double toOther =
        toNextFrame([&] { QMetaObject::invokeMethod(state, "selectCategory", Q_ARG(int, otherGroupRow)); });
    listRow("category change to another group", toOther, m_lastSync, modelToOther);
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
