#include "blocs/content/content_bloc.h"
#include "contents/player_screen_state.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"
#include "repositories/player/player_repository.h"
#include "shared/utils/wait_for.h"
#include "support/fake_xtream_server.h"
#include "support/media_fixture.h"
#include "support/test_registry.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

constexpr qint64 second = 1000000;

} // namespace

// The player screen's state on real libmpv drawing into a real video view: what leaving the
// screen stores as the film's continue-watching position. The film is 200 seconds long, so
// that 99.5 % is a whole second of its own (a shorter one rounds it down below 99 %).
class PlayerScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    QString m_film;
    FakeXtreamServer m_server;
    std::unique_ptr<TestRegistry> m_fixture;

    ContentBloc &contents() { return m_fixture->get<ContentBloc>(); }
    PlayerRepository &history() { return m_fixture->get<PlayerRepository>(); }

private slots:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        m_media = std::make_unique<MediaFixture>();
        m_film = m_media->makeMovie(QStringLiteral("vod.mkv"), 200);
        QVERIFY2(!m_film.isEmpty(), qPrintable(m_media->lastError()));
        // An M3U playlist with the film as its only movie; items play from their own address.
        m_server.setM3u("#EXTM3U\n#EXTINF:-1 tvg-name=\"Long Film\" tvg-logo=\"\" group-title=\"Films\",Long "
                        "Film\n" +
                        m_media->url(m_film).toUtf8() + "\n");
        m_server.start();
        m_fixture = std::make_unique<TestRegistry>(m_server.serviceBaseUrl());
        m_fixture->openBoxes(QStringLiteral("p1"));
        PlaybackAccount account;
        account.isM3u = true;
        history().setPlaybackAccount(account);
        contents().loadContents(m_server.baseUrl() + QStringLiteral("/get.php?username=u&password=p"));
        QTRY_VERIFY_WITH_TIMEOUT(contents().state().status == ContentProcessStatus::LOADED, 15000);
        QCOMPARE(contents().state().movies.size(), 1);
    }

    void cleanupTestCase()
    {
        m_fixture.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void leavingStoresTheFraction_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("stored"); // -1: nothing, the earlier entry stays
        QTest::addRow("3 %") << 0.03 << -1.0;
        QTest::addRow("50 %") << 0.5 << 0.5;
        QTest::addRow("99.5 %") << 0.995 << -1.0;
    }

    void leavingStoresTheFraction()
    {
        QFETCH(double, fraction);
        QFETCH(double, stored);
        const QString id = contents().state().movies.first()->id();
        constexpr double earlier = 0.2;
        QVERIFY(qev::waitFor(history().saveToContinueWatching(ContentsType::movie, id, earlier)));
        QCOMPARE(history().continueWatchingPosition(ContentsType::movie, id), earlier);

        PlayerScreenState screen(m_fixture->registry());
        screen.setKindName(QStringLiteral("movie"));
        screen.setItemId(id);
        QQuickWindow window;
        window.resize(320, 240);
        auto *video = new MpvVideoItem(window.contentItem());
        video->setSize(QSizeF(320, 240));
        video->setPlayer(screen.player());
        window.show();
        screen.start();
        QCOMPARE(screen.playAddress(), m_media->url(m_film));
        const MpvPlayerState &engine = *screen.player()->state();
        QTRY_VERIFY_WITH_TIMEOUT(engine.playing() && engine.duration() > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(video->softwareRenderer() && video->softwareRenderer()->framesRendered() > 0,
                                 10000);
        QCOMPARE(engine.duration() / second, 200);

        screen.player()->pause();
        const qint64 target = qint64(fraction * double(engine.duration() / second));
        screen.player()->seek(target * second);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.playing() && engine.position() / second == target, 10000);

        QSignalSpy closed(&screen, &PlayerScreenState::closeRequested);
        QSignalSpy published(&contents(), &ContentBloc::stateChanged);
        screen.goBack();
        QCOMPARE(closed.count(), 1);
        if (stored < 0) {
            // Nothing reached the state holder: it publishes a WATCH state at once when asked.
            QCOMPARE(published.count(), 0);
            QCOMPARE(history().continueWatchingPosition(ContentsType::movie, id), earlier);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(history().continueWatchingPosition(ContentsType::movie, id), stored,
                                      5000);
            QTRY_COMPARE_WITH_TIMEOUT(contents().state().movies.first()->progress, stored, 5000);
        }
    }
};

QTEST_MAIN(PlayerScreenTest)
#include "tst_player_screen.moc"
