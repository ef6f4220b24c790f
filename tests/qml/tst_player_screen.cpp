#include "app/app_bootstrap.h"
#include "app/app_context.h"
#include "blocs/content/content_bloc.h"
#include "contents/player_screen_state.h"
#include "platform/mpv/mpv_engine_pool.h"
#include "player/opened_ahead.h"
#include "platform/mpv/mpv_sw_render_item.h"
#include "platform/mpv/mpv_video_item.h"
#include "player/player_control_bar_state.h"
#include "repositories/player/player_repository.h"
#include "repositories/recording/recording_library.h"
#include "shared/utils/stream_address.h"
#include "shared/utils/wait_for.h"
#include "support/fake_xtream_server.h"
#include "support/media_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <clocale>
#include <memory>

using namespace Qt::StringLiterals;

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
    // A 100-second recording in the recordings folder.
    QString m_recording;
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
        m_fixture->settings().recordingsDirectory =
            m_fixture->dataDirectory() + QStringLiteral("/recordings");
        m_fixture->openBoxes(QStringLiteral("p1"));
        const QString recorded = m_media->makeTransportStream(QStringLiteral("recorded.ts"), 100);
        QVERIFY2(!recorded.isEmpty(), qPrintable(m_media->lastError()));
        RecordingLibrary &library = m_fixture->get<RecordingLibrary>();
        const QDateTime started(QDate(2026, 12, 17), QTime(20, 15));
        m_recording = library.finalFileName(QStringLiteral("Evening film"), started);
        QVERIFY(QDir().mkpath(library.folder()));
        QVERIFY(QFile::copy(m_media->path(recorded), library.pathOf(m_recording)));
        QVERIFY(library.add(
            {m_recording, QStringLiteral("Evening film"), QStringLiteral("News 24"), started, 100000, 0}));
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

    // Built by QML for its route, the state makes no engine while the screen is built: once the
    // screen is complete it takes the one the route's opener opened ahead (an engine made and
    // dropped meanwhile cost the screen as long as the open it waited for).
    void screenTakesTheEngineOpenedAheadAndMakesNone()
    {
        AppContext::setRegistry(&m_fixture->registry());
        // A ready engine that draws through the software path, as one is once a view has drawn.
        MpvEnginePool::shared().setDrawsInSoftware(true);
        MpvEnginePool::shared().prepare();
        const QString id = contents().state().movies.first()->id();
        PlayerScreenState::openAhead(m_fixture->registry(), {{u"kind"_s, u"movie"_s}, {u"itemId"_s, id}});
        // An engine left kept would go to the next screen of the film.
        const auto dropKept = qScopeGuard([] { OpenedAhead::take(QString()); });

        QQmlEngine engine;
        AppBootstrap::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QevPlayer\nPlayerScreenState { kind: \"movie\"; itemId: \"" + id.toUtf8() + "\" }",
                          QUrl());
        std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
        auto *screen = qobject_cast<PlayerScreenState *>(object.get());
        QVERIFY2(screen, qPrintable(component.errorString()));
        QVERIFY(!screen->player());
        QVERIFY(screen->findChildren<MpvPlayer *>().isEmpty());
        component.completeCreate();
        QCOMPARE(screen->findChildren<MpvPlayer *>().size(), 1);
        QVERIFY(screen->player());
        QCOMPARE(screen->player()->requestedAddress(), m_media->url(m_film));
        QVERIFY(screen->player()->opening() || screen->player()->state()->playing());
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

    // A recording plays from its file and keeps its place in the recordings library: never in
    // the playlist's continue-watching list, never through the content state.
    void leavingARecordingKeepsItsPlace_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("kept"); // seconds; -1: the earlier place stays
        QTest::addRow("3 %") << 0.03 << qint64(-1);
        QTest::addRow("50 %") << 0.5 << qint64(50);
        QTest::addRow("played to the end") << 0.995 << qint64(0);
    }

    void leavingARecordingKeepsItsPlace()
    {
        QFETCH(double, fraction);
        QFETCH(qint64, kept);
        RecordingLibrary &library = m_fixture->get<RecordingLibrary>();
        constexpr qint64 earlierMs = 40000;
        QVERIFY(library.setPosition(m_recording, earlierMs));

        PlayerScreenState screen(m_fixture->registry());
        screen.setRecording(m_recording);
        QQuickWindow window;
        window.resize(320, 240);
        auto *video = new MpvVideoItem(window.contentItem());
        video->setSize(QSizeF(320, 240));
        video->setPlayer(screen.player());
        window.show();
        QSignalSpy prompt(&screen, &PlayerScreenState::resumePromptRequested);
        screen.start();
        QCOMPARE(screen.playAddress(), library.pathOf(m_recording));
        QCOMPARE(screen.item().title(), QStringLiteral("Evening film"));
        QCOMPARE(screen.kindName(), QStringLiteral("movie"));
        const MpvPlayerState &engine = *screen.player()->state();
        QTRY_VERIFY_WITH_TIMEOUT(engine.playing() && engine.duration() > 0, 20000);
        // The prompt offers the place the library kept.
        QTRY_COMPARE_WITH_TIMEOUT(prompt.count(), 1, 20000);
        QCOMPARE(prompt.at(0).at(0).toString(), QStringLiteral("00:40"));
        QCOMPARE(engine.duration() / second, 100);

        screen.player()->pause();
        const qint64 target = qint64(fraction * double(engine.duration() / second));
        screen.player()->seek(target * second);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.playing() && engine.position() / second == target, 10000);

        QSignalSpy published(&contents(), &ContentBloc::stateChanged);
        screen.goBack();
        QCOMPARE(library.position(m_recording) / 1000, kept < 0 ? earlierMs / 1000 : kept);
        QCOMPARE(published.count(), 0);
        QCOMPARE(history().continueWatchingPosition(ContentsType::movie, m_recording), 0.0);
        // Next and previous have no list to step through.
        screen.onSkip(true);
        QCOMPARE(screen.playAddress(), library.pathOf(m_recording));
    }

    void seekingBackFromTheEndPausesThere()
    {
        const QString id = contents().state().movies.first()->id();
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
        PlayerControlBarState bar(m_fixture->registry());
        bar.setAutoTick(false);
        bar.setPlayer(screen.player());
        bar.setKind(ContentsType::movie);
        bar.setItem(screen.item());
        bar.initState();
        PlaybackCounters::resetOf(screen.player());
        MpvPlayer &player = *screen.player();
        const MpvPlayerState &engine = *player.state();
        QTRY_VERIFY_WITH_TIMEOUT(engine.playing() && engine.duration() > 0, 20000);
        const qint64 length = engine.duration();

        // To the end: the film waits with the play control.
        player.seek(length - second);
        QTRY_VERIFY_WITH_TIMEOUT(engine.completed() && bar.ended(), 20000);
        QCOMPARE(bar.playIcon(), QStringLiteral("play.png"));

        // Arrow left leaves the end of an engine paused there (keep-open pauses at the end, as
        // libmpv does by default): paused, not ended, and the watchdog stands still.
        player.pause();
        QTRY_VERIFY_WITH_TIMEOUT(engine.paused(), 5000);
        QVERIFY(bar.handleKeyboard(Qt::Key_Left));
        QTRY_VERIFY_WITH_TIMEOUT(!engine.completed() && engine.position() < length - 20 * second, 10000);
        QVERIFY(!bar.ended());
        QVERIFY(bar.pausedByUser());
        QVERIFY(engine.paused());
        QCOMPARE(bar.playIcon(), QStringLiteral("play.png"));
        for (int i = 0; i < 5; ++i)
            bar.tick();
        QCOMPARE(PlaybackCounters::of(screen.player())->retries, 0);
        QVERIFY(bar.status() != PlayerStatus::error);

        // Play goes on from there, not from the start.
        const qint64 sought = engine.position();
        bar.playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(engine.playing() && engine.position() > sought, 10000);
        QVERIFY(engine.position() > sought - second);
        QVERIFY(!bar.pausedByUser());

        // At the end Play starts the film again.
        player.seek(length - second);
        QTRY_VERIFY_WITH_TIMEOUT(bar.ended(), 20000);
        bar.playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(engine.playing() && engine.position() < 10 * second, 10000);
        QVERIFY(!bar.ended());
    }

    // A panel whose addresses are no network streams (here its server address names the disk,
    // with a playable film where the film's address points): nothing reaches the engine, and
    // the user is told once, also when the open is asked for again.
    void refusedAddressIsToldOnce()
    {
        const PlaybackAccount m3u = history().playbackAccount();
        const auto restore = qScopeGuard([&] { history().setPlaybackAccount(m3u); });
        QTemporaryDir disk;
        PlaybackAccount panel;
        panel.serverAddress = QStringLiteral("file://") + disk.path();
        panel.userName = QStringLiteral("u");
        panel.password = QStringLiteral("p");
        history().setPlaybackAccount(panel);
        const ContentPtr film = contents().state().movies.first();
        const QString address = history().getPlayUrl(QStringLiteral("movie"), film->id(), film->extension());
        const QString local = address.mid(int(qstrlen("file://")));
        QVERIFY(QDir().mkpath(QFileInfo(local).path()));
        QVERIFY(QFile::copy(m_media->path(m_film), local));

        RecordingShell &shell = m_fixture->shell();
        shell.toasts.clear();
        PlayerScreenState screen(m_fixture->registry());
        screen.setKindName(QStringLiteral("movie"));
        screen.setItemId(film->id());
        QSignalSpy loaded(&screen.player()->engine(), &MpvEngine::fileLoaded);
        QSignalSpy failed(screen.player()->state(), &MpvPlayerState::fileFailed);
        screen.start();
        QCOMPARE(screen.playAddress(), address);
        QTRY_COMPARE_WITH_TIMEOUT(shell.toasts, QStringList{StreamAddress::refusedMessage()}, 5000);
        QVERIFY(screen.player()->refused());
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        QCOMPARE(failed.first().first().toString(), StreamAddress::refusedMessage());
        QCOMPARE(screen.player()->state()->queueAddress(), QString());

        // Asked again (a pick of the same film): refused again, not told again.
        screen.pickItem(PlayedItem(ContentsType::movie, film));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 5000);
        QCOMPARE(shell.toasts.size(), 1);

        // The first file the engine loads is a network stream opened after them.
        screen.player()->open(m_media->url(m_film));
        QVERIFY(loaded.wait(20000));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(screen.player()->state()->queueAddress(), m_media->url(m_film));
        QVERIFY(!screen.player()->refused());
    }
};

QTEST_MAIN(PlayerScreenTest)
#include "tst_player_screen.moc"
