// Zap time: from open() to the first rendered frame of a live MPEG-TS and an HLS stream served
// from a loopback server, for the player's tuned options, for libmpv's own defaults and for the
// mpv command-line player on the same streams in the same run. Prints medians; never fails.
#include "platform/mpv/mpv_player.h"
#include "support/media_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <mpv/render.h>

namespace {

constexpr int runs = 10;

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One open to first frame, drawn through a software render context as the video view does.
double zapOnce(const QString &url, bool tuned)
{
    MpvOptions options = tuned ? MpvOptions::fromEnvironment() : MpvOptions();
    options.audioOutput = "null";
    options.fastStart = tuned;
    MpvPlayer player(options);
    mpv_render_context *context = nullptr;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&context, player.engine().handle().get(), params) < 0)
        return -1;
    player.renderContextAttached();

    QElapsedTimer clock;
    clock.start();
    player.open(url);
    QImage frame(320, 240, QImage::Format_RGB32);
    int size[2] = {320, 240};
    size_t stride = size_t(frame.bytesPerLine());
    double elapsed = -1;
    while (clock.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME) {
            mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                         {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(context, render);
            // The first frame after the open has drawn once playback has (re)started.
            if (player.state()->playing() && !player.state()->buffering()) {
                elapsed = double(clock.nsecsElapsed()) / 1e6;
                break;
            }
        }
        QThread::usleep(200);
    }
    mpv_render_context_free(context);
    player.renderContextDetached();
    player.release();
    return elapsed;
}

// The command-line player decoding one frame, whole process included.
double mpvCliOnce(const QString &url)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("mpv"),
                  {QStringLiteral("--no-config"), QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
                   QStringLiteral("--frames=1"), QStringLiteral("--really-quiet"), url});
    if (!process.waitForFinished(20000))
        return -1;
    return double(clock.nsecsElapsed()) / 1e6;
}

template <typename F> QList<double> measure(F once)
{
    QList<double> times;
    once(); // warm caches (codec tables, fonts) outside the figures
    for (int i = 0; i < runs; ++i) {
        const double t = once();
        if (t >= 0)
            times << t;
        QThreadPool::globalInstance()->waitForDone();
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (!MediaFixture::ffmpegAvailable()) {
        std::puts("bench_zap: ffmpeg is not installed; nothing measured");
        return 0;
    }
    qputenv("AV_LOG_FORCE_NOCOLOR", "1");
    MediaFixture media;
    const QString ts = media.makeTransportStream(QStringLiteral("live.ts"), 30);
    const QString hls = media.makeHls(QStringLiteral("hls"), 30);
    const bool haveCli = !QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty();

    // The transport stream is paced like a live source (about three times its bit rate).
    const QList<QPair<QString, QString>> streams{{QStringLiteral("live MPEG-TS"), media.liveUrl(ts, 100000)},
                                                 {QStringLiteral("HLS"), media.url(hls)}};
    std::printf("zap time, open -> first rendered frame, median of %d runs (ms)\n", runs);
    std::printf("%-12s %10s %14s %12s %14s %12s\n", "stream", "player", "libmpv-default", "ratio", "mpv-cli",
                "ratio");
    for (const auto &[name, url] : streams) {
        const double tuned = median(measure([&] { return zapOnce(url, true); }));
        const double plain = median(measure([&] { return zapOnce(url, false); }));
        const double cli = haveCli ? median(measure([&] { return mpvCliOnce(url); })) : 0;
        std::printf("%-12s %10.1f %14.1f %11.2fx %14.1f %11.2fx\n", qPrintable(name), tuned, plain,
                    plain > 0 ? tuned / plain : 0, cli, cli > 0 ? tuned / cli : 0);
    }
    if (!haveCli)
        std::puts("(mpv command-line player not installed: run bench/zap_bench.sh to install it)");
    return 0;
}
