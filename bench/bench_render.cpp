// Drawing paths of the video view: plays a film scaled into a 1280x720 window through the OpenGL path and
// the software path and prints the frames drawn per second and the time to the first frame.
// Needs a display for the OpenGL path (e.g. xvfb-run); prints and never fails.
#include "platform/mpv/mpv_gl_render_item.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"
#include "support/media_fixture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtTest>

#include <clocale>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    const bool software = argc > 1 && QByteArray(argv[1]) == "software";
    QQuickWindow::setGraphicsApi(software ? QSGRendererInterface::Software : QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (!MediaFixture::ffmpegAvailable()) {
        std::puts("bench_render: ffmpeg is not installed; nothing measured");
        return 0;
    }
    MediaFixture media;
    const QString film = media.makeMovie(QStringLiteral("film.mkv"), 8);

    MpvOptions options;
    options.audioOutput = "null";
    MpvPlayer player(options);
    auto windowHolder = std::make_unique<QQuickWindow>();
    QQuickWindow &window = *windowHolder;
    window.resize(1280, 720);
    auto *item = new MpvVideoItem(window.contentItem());
    item->setSize(QSizeF(1280, 720));
    item->setPlayer(&player);
    window.show();

    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    QElapsedTimer clock;
    clock.start();
    player.open(media.url(film));
    const bool started = QTest::qWaitFor([&] { return player.state()->position() > 0; }, 15000);
    const double firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    frames = 0;
    clock.restart();
    QTest::qWait(3000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("render path %-9s started %-3s first position after %7.1f ms, %5.1f window frames/s, "
                "software frames drawn %d\n",
                qPrintable(item->renderPath()), started ? "yes" : "no", firstFrameMs, frames / seconds,
                item->softwareRenderer() ? item->softwareRenderer()->framesRendered() : -1);
    // A picture to look at: the film with its first subtitle track.
    player.setSubtitleTrackId(QStringLiteral("1"));
    QTest::qWait(1200);
    const QString shot =
        QCoreApplication::applicationDirPath() + QStringLiteral("/render_%1.png").arg(item->renderPath());
    if (window.grabWindow().save(shot))
        std::printf("screenshot: %s\n", qPrintable(shot));
    player.release();
    delete item;
    window.close();
    QThreadPool::globalInstance()->waitForDone();
    windowHolder.reset();
    return 0;
}
