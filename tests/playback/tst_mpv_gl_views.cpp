#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_video_item.h"
#include "support/media_fixture.h"
#include "support/picture_check.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

MpvOptions quietOptions()
{
    MpvOptions options;
    options.audioOutput = "null";
    return options;
}

bool openGlRun()
{
    return qEnvironmentVariable("QEV_GRAPHICS_API") == QLatin1String("opengl");
}

} // namespace

// The video views on Qt Quick's OpenGL path (run under tests/run-on-xvfb): every engine draws
// from an OpenGL context of its own, so a view taking an engine over shows its picture with the
// window's next frames, whether another view drew it before or nobody did.
class MpvGlViewsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    QString m_movie;
    std::unique_ptr<QQuickWindow> m_window;

    MpvVideoItem *addView(const QRectF &area)
    {
        auto *item = new MpvVideoItem(m_window->contentItem());
        item->setPosition(area.topLeft());
        item->setSize(area.size());
        return item;
    }

    // The picture is in the view once the window has drawn two frames from now.
    bool pictureWithinTwoFrames(MpvVideoItem *view)
    {
        QSignalSpy frames(m_window.get(), &QQuickWindow::frameSwapped);
        m_window->update();
        if (!QTest::qWaitFor([&] { return frames.count() >= 2; }, 5000))
            return false;
        return litPoints(m_window->grabWindow(), view) >= 5;
    }

private slots:
    void initTestCase()
    {
        if (!openGlRun())
            QSKIP("runs on the OpenGL path only (tests/run-on-xvfb)");
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        m_media = std::make_unique<MediaFixture>();
        m_movie = m_media->makeMovie(QStringLiteral("movie.mkv"), 60);
        QVERIFY2(!m_movie.isEmpty(), qPrintable(m_media->lastError()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(640, 240);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(m_window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    }

    void cleanupTestCase()
    {
        m_window.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // A player that decoded while no view showed it (a channel played ahead) is drawn at once.
    void anEngineDecodingUnseenIsDrawnAtOnce()
    {
        // A view drew first, so the window's OpenGL path is known to the players.
        MpvVideoItem *first = addView(QRectF(0, 0, 320, 240));
        MpvPlayer shown(quietOptions());
        first->setPlayer(&shown);
        shown.open(m_media->url(m_movie));
        QVERIFY(MediaFixture::waitForPlaying(shown));

        MpvPlayer ahead(quietOptions());
        ahead.keepDecodingUnseen(true);
        ahead.engine().setProperty("mute", true);
        ahead.open(m_media->url(m_movie));
        QVERIFY(MediaFixture::waitForPlaying(ahead));
        QTRY_VERIFY_WITH_TIMEOUT(ahead.state()->position() > 500000, 10000);

        MpvVideoItem *second = addView(QRectF(320, 0, 320, 240));
        QCOMPARE(second->renderPath(), QStringLiteral("opengl"));
        const int started = ahead.engine().filesStarted();
        ahead.keepDecodingUnseen(false);
        second->setPlayer(&ahead);
        QVERIFY2(pictureWithinTwoFrames(second), "the engine played ahead is black in its view");
        // Nothing was opened again for the view.
        QCOMPARE(ahead.engine().filesStarted(), started);
        QVERIFY(ahead.state()->playing());
        delete second;
        delete first;
    }

    // The full window over the preview: the engine moves between views and back, drawn at once.
    void viewsHandAnEngineOnWithoutLosingThePicture()
    {
        MpvVideoItem *preview = addView(QRectF(0, 0, 320, 240));
        MpvPlayer player(quietOptions());
        preview->setPlayer(&player);
        player.open(m_media->url(m_movie));
        QVERIFY(MediaFixture::waitForPlaying(player));
        QVERIFY(pictureWithinTwoFrames(preview) || pictureWithinTwoFrames(preview));

        MpvVideoItem *full = addView(QRectF(320, 0, 320, 240));
        full->setPlayer(&player);
        QVERIFY2(pictureWithinTwoFrames(full), "the view that took over is black");
        delete full;
        QVERIFY2(pictureWithinTwoFrames(preview), "the view handed back to is black");
        QVERIFY(player.state()->playing());
        delete preview;
    }

    void releasingAPlayerDrawnByAViewIsSafe()
    {
        MpvVideoItem *view = addView(QRectF(0, 0, 320, 240));
        auto player = std::make_unique<MpvPlayer>(quietOptions());
        view->setPlayer(player.get());
        player->open(m_media->url(m_movie));
        QVERIFY(MediaFixture::waitForPlaying(*player));
        player->release();
        player.reset();
        QVERIFY(view->player() == nullptr);
        // The view draws black, and the next player draws in it again.
        QTRY_VERIFY(litPoints(m_window->grabWindow(), view) == 0);
        MpvPlayer next(quietOptions());
        view->setPlayer(&next);
        next.open(m_media->url(m_movie));
        QVERIFY(MediaFixture::waitForPlaying(next));
        QTRY_VERIFY_WITH_TIMEOUT(litPoints(m_window->grabWindow(), view) >= 5, 10000);
        delete view;
    }
};

int main(int argc, char **argv)
{
    if (openGlRun())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    else
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    MpvGlViewsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mpv_gl_views.moc"
