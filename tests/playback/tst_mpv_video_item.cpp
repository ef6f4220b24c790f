/*
 * Tests MpvVideoItem on Qt Quick's software scene graph path, where real libmpv draws real media
 * into images that the item's software renderer counts and keeps. Each test makes one or more View
 * windows whose single item fills the window and attaches an MpvPlayer with only a null audio
 * output. It then waits, with timeouts, on rendered frame counts or player state. The cases check
 * letterboxed drawing, keeping the display awake, full screen through the window, hand-over
 * between views and release of a player under a view.
 */
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"
#include "support/media_fixture.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

// Only audio is silenced; video is drawn through the view under test.
MpvOptions quietOptions()
{
    MpvOptions options;
    options.audioOutput = "null";
    return options;
}

// Each channel must stay below 16, which tolerates near-black values from scaling and colour
// conversion.
bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

} // namespace

// The video view on the software path (offscreen), with real libmpv drawing real media.
class MpvVideoItemTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    QString m_movie;

    // The item is parented to the window's content item, so destroying a View destroys its item as
    // well.
    struct View
    {
        QQuickWindow window;
        MpvVideoItem *item{nullptr};
        View(int width, int height)
        {
            window.resize(width, height);
            item = new MpvVideoItem(window.contentItem());
            item->setSize(QSizeF(width, height));
        }
    };

    // softwareRenderer() stays null until the window has rendered the item, so it is checked
    // before counting; false after 20 seconds.
    static bool waitForFrames(MpvVideoItem *item, int count)
    {
        return QTest::qWaitFor(
            [&] { return item->softwareRenderer() && item->softwareRenderer()->framesRendered() >= count; },
            20000);
    }

private slots:
    void initTestCase()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        m_media = std::make_unique<MediaFixture>();
        // A 30-second film, so playback outlasts every test.
        m_movie = m_media->makeMovie(QStringLiteral("movie.mkv"), 30);
        QVERIFY2(!m_movie.isEmpty(), qPrintable(m_media->lastError()));
    }

    void drawsThePictureFittedOnBlack()
    {
        MpvPlayer player(quietOptions());
        // Opened before any view exists: the open waits for the view's render context.
        QFuture<bool> accepted = player.open(m_media->url(m_movie));
        // With no view attached there is no render context yet, so the open cannot be accepted.
        QVERIFY(!accepted.isFinished());

        View view(640, 240);
        view.item->setPlayer(&player);
        view.window.show();
        QTRY_COMPARE(view.item->renderPath(), QStringLiteral("software"));
        QTRY_VERIFY_WITH_TIMEOUT(accepted.isFinished(), 10000);
        QVERIFY(accepted.result());
        QVERIFY(waitForFrames(view.item, 5));

        const QImage frame = view.item->lastFrame();
        QCOMPARE(frame.size(), QSize(640, 240));
        // A 4:3 picture in a 8:3 area: black bars left and right, the picture in the middle.
        QVERIFY(isBlack(frame.pixel(40, 120)));
        QVERIFY(isBlack(frame.pixel(600, 120)));
        QVERIFY(!isBlack(frame.pixel(250, 60)));
        // Alpha 255 shows the frame is opaque.
        QCOMPARE(qAlpha(frame.pixel(320, 120)), 255);

        // The grab confirms the item's frame reaches the window, not only the renderer's image.
        const QImage grabbed = view.window.grabWindow();
        QVERIFY(isBlack(grabbed.pixel(40, 120)));
        QVERIFY(!isBlack(grabbed.pixel(250, 60)));
    }

    void keepsTheDisplayAwakeWhilePlaying()
    {
        MpvPlayer player(quietOptions());
        View view(320, 240);
        view.item->setPlayer(&player);
        view.window.show();
        QVERIFY(!view.item->isKeepingAwake());
        player.open(m_media->url(m_movie));
        QTRY_VERIFY_WITH_TIMEOUT(view.item->isKeepingAwake(), 20000);
        player.pause();
        QTRY_VERIFY_WITH_TIMEOUT(!view.item->isKeepingAwake(), 5000);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(view.item->isKeepingAwake(), 5000);
        view.item->setVisible(false);
        // Hiding the item must end keeping awake at once, so no wait is used here.
        QVERIFY(!view.item->isKeepingAwake());
    }

    void entersAndLeavesFullScreenThroughTheWindow()
    {
        View view(320, 240);
        // The fixed size constraints must not prevent full screen, and the maximum size must come
        // back after leaving it.
        view.window.setMinimumSize(QSize(320, 240));
        view.window.setMaximumSize(QSize(320, 240));
        view.window.show();
        QSignalSpy changed(view.item, &MpvVideoItem::fullScreenChanged);
        view.item->enterFullScreen();
        QTRY_VERIFY(view.item->isFullScreen());
        QCOMPARE(view.window.visibility(), QWindow::FullScreen);
        view.item->toggleFullScreen();
        QTRY_VERIFY(!view.item->isFullScreen());
        QCOMPARE(view.window.maximumSize(), QSize(320, 240));
        QVERIFY(changed.count() >= 2);
    }

    void aSecondViewTakesOverAndHandsBack()
    {
        MpvPlayer player(quietOptions());
        View first(320, 240);
        first.item->setPlayer(&player);
        first.window.show();
        player.open(m_media->url(m_movie));
        QVERIFY(waitForFrames(first.item, 3));

        auto second = std::make_unique<View>(320, 240);
        second->item->setPlayer(&player);
        second->window.show();
        QVERIFY(waitForFrames(second->item, 3));
        // The first view's count is taken while the second one draws, so the wait after destroying
        // the second view needs three frames beyond it.
        const int firstFrames = first.item->softwareRenderer()->framesRendered();

        second.reset();
        QVERIFY2(waitForFrames(first.item, firstFrames + 3),
                 qPrintable(QStringLiteral("frames %1 -> %2, position %3")
                                .arg(firstFrames)
                                .arg(first.item->softwareRenderer()->framesRendered())
                                .arg(player.state()->position())));
        QVERIFY(player.state()->playing());
    }

    void aViewTakingOverWhileTheFileOpensKeepsItPlaying()
    {
        // The only view lets go of the player right after the open, and the next one takes it
        // only later: libmpv looks for a video output while there is none, as in a hand-over
        // between a preview and a full-window view. The file must still play, in the new view.
        MpvPlayer player(quietOptions());
        View first(320, 240);
        first.item->setPlayer(&player);
        first.window.show();
        // The renderer must exist before the open, so the view really holds a render context when
        // it lets go.
        QTRY_VERIFY(first.item->softwareRenderer());
        QSignalSpy failed(player.state(), &MpvPlayerState::fileFailed);
        QSignalSpy started(player.state(), &MpvPlayerState::playbackStarted);
        player.open(m_media->url(m_movie));
        first.item->setPlayer(nullptr);
        // Either outcome is accepted, as long as the engine has finished reacting to the open
        // without a video output.
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() + started.count() > 0, 20000);
        View second(320, 240);
        second.item->setPlayer(&player);
        second.window.show();
        QVERIFY2(waitForFrames(second.item, 3), qPrintable(player.state()->lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->playing(), 5000);
        QVERIFY(player.state()->position() > 0);
    }

    void releasingThePlayerUnderAViewIsSafe()
    {
        auto player = std::make_unique<MpvPlayer>(quietOptions());
        View view(320, 240);
        view.item->setPlayer(player.get());
        view.window.show();
        player->open(m_media->url(m_movie));
        QVERIFY(waitForFrames(view.item, 3));
        player->release();
        // A short wait lets the release take effect before the player object is destroyed.
        QTest::qWait(50);
        player.reset();
        QVERIFY(view.item->player() == nullptr);
        // Grabbing forces the window to render once more after the player is gone.
        view.window.grabWindow();
        QThreadPool::globalInstance()->waitForDone();
    }
};

int main(int argc, char **argv)
{
    // The graphics API must be chosen before the QGuiApplication is constructed.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    MpvVideoItemTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mpv_video_item.moc"
