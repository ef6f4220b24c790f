/*
 * Tests MpvPlayer against real libmpv, playing media that MediaFixture generates and serves from a
 * loopback server. initTestCase builds a 12-second Matroska film and a 20-second transport stream
 * once, and the tests share them. Each test makes its own player with null video and audio
 * outputs, drives it through the player's calls, and waits on MpvPlayerState properties or signals
 * with timeouts, because the engine reports back asynchronously. The address-refusal and log tests
 * also use the M3U parser and the shared MpvEnginePool. The memory test reads the process's
 * resident size around repeated open and release cycles.
 */
#include "platform/mpv/mpv_engine_pool.h"
#include "platform/mpv/mpv_player.h"
#include "repositories/content/m3u_parser.h"
#include "shared/utils/stream_address.h"
#include "support/media_fixture.h"

#include <QFile>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <clocale>
#include <malloc.h>
#include <memory>

namespace {

// One second in the player's position and duration units, so 7 * second + 500000 is seven and a
// half seconds and 500000 is half a second.
constexpr qint64 second = 1000000;

// Both outputs are "null", so no window or sound device is needed; untimed is passed as true only
// where a file should be decoded as fast as possible.
MpvOptions quietOptions(bool untimed = false)
{
    MpvOptions options;
    options.videoOutput = "null";
    options.audioOutput = "null";
    options.untimed = untimed;
    return options;
}

// The second field of /proc/self/statm is the resident page count, converted to bytes with a fixed
// 4096-byte page; for "9000 2500 ..." this gives 2500 * 4096 = 10240000. It returns 0 when the
// file cannot be opened or has fewer than two fields.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

} // namespace

// The engine wrapper against real libmpv playing real files from a loopback server.
class MpvPlayerTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    QString m_movie;
    QString m_stream;

    // Both conditions are needed: the player can report playing while it is still buffering. It
    // gives up after 20 seconds and returns false.
    bool waitForPlaying(MpvPlayer &player)
    {
        return QTest::qWaitFor([&] { return player.state()->playing() && !player.state()->buffering(); },
                               20000);
    }

private slots:
    // Without ffmpeg the whole case is skipped. An empty path from the fixture means generation
    // failed, and the fixture's last error becomes the failure message.
    void initTestCase()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        m_media = std::make_unique<MediaFixture>();
        m_movie = m_media->makeMovie(QStringLiteral("movie.mkv"), 12);
        QVERIFY2(!m_movie.isEmpty(), qPrintable(m_media->lastError()));
        m_stream = m_media->makeTransportStream(QStringLiteral("live.ts"), 20);
        QVERIFY2(!m_stream.isEmpty(), qPrintable(m_media->lastError()));
    }

    void opensAndPlaysWithDuration_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("minimumDuration");
        // Each minimum is one second below the generated length (12 and 20 seconds), which leaves
        // room for a reported duration slightly shorter than the requested one.
        QTest::addRow("matroska film") << QStringLiteral("movie.mkv") << 11 * second;
        QTest::addRow("transport stream") << QStringLiteral("live.ts") << 19 * second;
    }

    void opensAndPlaysWithDuration()
    {
        QFETCH(QString, file);
        QFETCH(qint64, minimumDuration);
        MpvPlayer player(quietOptions());
        QVERIFY(player.isValid());
        // The future resolves once the engine has accepted or refused the open; it can be
        // unfinished here, hence the wait before reading its result.
        QFuture<bool> accepted = player.open(m_media->url(file));
        QTRY_VERIFY_WITH_TIMEOUT(accepted.isFinished(), 10000);
        QVERIFY(accepted.result());
        QVERIFY(waitForPlaying(player));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->duration() >= minimumDuration, 10000);
        QCOMPARE(player.state()->queueAddress(), m_media->url(file));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->position() > 0, 10000);
        QVERIFY(!player.state()->completed());
    }

    void openReplacesWhatPlays()
    {
        MpvPlayer player(quietOptions());
        player.open(m_media->url(m_movie));
        QVERIFY(waitForPlaying(player));
        // The second open comes without a stop. A duration above 15 seconds can only be the
        // 20-second stream, not the 12-second film.
        player.open(m_media->url(m_stream));
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->queueAddress(), m_media->url(m_stream), 10000);
        QVERIFY(waitForPlaying(player));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->duration() > 15 * second, 10000);
    }

    // libmpv keeps the pause flag across files and pauses at the end of one (keep-open): an
    // open after either must still play.
    void everyOpenStartsPlaying_data()
    {
        QTest::addColumn<bool>("atTheEnd");
        QTest::addRow("after a pause") << false;
        QTest::addRow("after the end") << true;
    }

    void everyOpenStartsPlaying()
    {
        QFETCH(bool, atTheEnd);
        MpvPlayer player(quietOptions());
        player.open(m_media->url(m_movie));
        QVERIFY(waitForPlaying(player));
        // Seeking half a second before the end and waiting for completed leaves the player paused
        // at the end, which is the state libmpv keeps into the next file.
        if (atTheEnd) {
            QTRY_VERIFY_WITH_TIMEOUT(player.state()->duration() > 0, 10000);
            player.seek(player.state()->duration() - second / 2);
            QTRY_VERIFY_WITH_TIMEOUT(player.state()->completed(), 20000);
        } else {
            player.pause();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!player.state()->playing(), 5000);
        // The spy is made before the reopen, so a playbackStarted emitted during it is not missed.
        QSignalSpy started(player.state(), &MpvPlayerState::playbackStarted);
        player.open(m_media->url(m_movie));
        QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), 20000);
        // The new file's picture moves on by itself.
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->position() < 2 * second, 10000);
        // Taken only after the position has fallen below two seconds, so the rise checked next
        // proves the new file runs and is not left paused.
        const qint64 from = player.state()->position();
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->position() > from + second / 2, 20000);
        QVERIFY(player.state()->playing() && !player.state()->completed());
    }

    // A missing file must end in fileFailed with neither playing nor buffering set and a non-empty
    // error text.
    void openOfMissingAddressReportsFailure()
    {
        MpvPlayer player(quietOptions());
        QSignalSpy failed(player.state(), &MpvPlayerState::fileFailed);
        player.open(m_media->url(QStringLiteral("missing.ts")));
        QVERIFY(failed.wait(20000));
        QVERIFY(!player.state()->playing());
        QVERIFY(!player.state()->buffering());
        QVERIFY(!player.state()->lastError().isEmpty());
    }

    // Addresses from playlists are opened only as network streams. A playlist naming a
    // playable file on this computer gets no entry for it, and the engine refuses the address
    // itself (a catch-up template or a panel could still make one); the program's own files
    // (recordings) open by their path.
    void refusesAddressesThatAreNoNetworkStream()
    {
        const QString local = m_media->path(m_stream);
        // The refused set mixes a file URL, the same URL with an upper-case scheme, a bare path,
        // an edl wrapper whose length prefix is the path's UTF-8 byte count, a lavfi source and a
        // descriptor address.
        const QStringList refused{QStringLiteral("file:///etc/passwd"),
                                  QStringLiteral("file://") + local,
                                  QStringLiteral("FILE://") + local,
                                  local,
                                  QStringLiteral("edl://%") + QString::number(local.toUtf8().size()) +
                                      QStringLiteral("%") + local + QStringLiteral(",title=http:"),
                                  QStringLiteral("av://lavfi:testsrc=duration=5"),
                                  QStringLiteral("fd://0")};
        // One entry per refused address, then a single loopback stream; the parser must keep only
        // the stream and count every other entry as skipped.
        QByteArray playlist = "#EXTM3U\n";
        for (const QString &address : refused)
            playlist += "#EXTINF:-1 tvg-name=\"Local\" group-title=\"G\",Local\n" + address.toUtf8() + "\n";
        playlist += "#EXTINF:-1 tvg-name=\"Stream\" group-title=\"G\",Stream\n" +
                    m_media->url(m_stream).toUtf8() + "\n";
        const M3uCatalogue catalogue = parseM3uText(playlist, {});
        QCOMPARE(catalogue.channels.size(), 1);
        QCOMPARE(catalogue.channels.first()->m3uUrl(), m_media->url(m_stream));
        QCOMPARE(catalogue.skipped.size(), refused.size());

        MpvPlayer player(quietOptions());
        QSignalSpy loaded(&player.engine(), &MpvEngine::fileLoaded);
        QSignalSpy failed(player.state(), &MpvPlayerState::fileFailed);
        // Each refused open must resolve at once with false, keep the requested address and set
        // the refusal message; fileFailed arrives later, which is why its count is awaited after
        // the loop.
        for (const QString &address : refused) {
            QFuture<bool> accepted = player.open(address);
            QVERIFY2(accepted.isFinished() && !accepted.result(), qPrintable(address));
            QVERIFY(player.refused());
            QCOMPARE(player.requestedAddress(), address);
            QCOMPARE(player.state()->lastError(), StreamAddress::refusedMessage());
        }
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), refused.size(), 5000);
        QCOMPARE(failed.last().first().toString(), StreamAddress::refusedMessage());

        // The same file opened as the program's own plays: it is the first file the engine loaded.
        QFuture<bool> own = player.openFile(local);
        // openFile takes the bare local path, so the player must not be left in the refused state
        // from the loop.
        QVERIFY(!player.refused());
        QTRY_VERIFY_WITH_TIMEOUT(own.isFinished(), 10000);
        QVERIFY(own.result());
        QVERIFY(waitForPlaying(player));
        // A single fileLoaded proves none of the refused addresses reached the engine.
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(player.state()->queueAddress(), local);
        // A refused open ends what played: the screen now belongs to the refused address.
        player.open(QStringLiteral("file://") + local);
        // The refused file URL stops the playing file and clears queueAddress, while the engine
        // still loads nothing new.
        QTRY_VERIFY_WITH_TIMEOUT(!player.state()->playing(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->queueAddress(), QString(), 10000);
        QCOMPARE(loaded.count(), 1);
        // A relative path is no file of the program's.
        QVERIFY(!player.openFile(QStringLiteral("videos/a.ts")).result());
    }

    // libmpv's log names every address it opens; the program's log lines (QEV_LOG, and
    // QEV_MPV_LOG for libmpv's own) carry them without the account's name and password.
    void logLinesHideCredentials()
    {
        // Static because the handler lambda has no captures (it must convert to a plain function
        // pointer); cleared so a rerun starts empty.
        static QStringList lines;
        lines.clear();
        qputenv("QEV_MPV_LOG", "info");
        QLoggingCategory::setFilterRules(QStringLiteral("qev.player.info=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines << message; });
        // The guard undoes every global change, including clearing the pool, so later tests get
        // cores that were made without libmpv's log.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
            qunsetenv("QEV_MPV_LOG");
            MpvEnginePool::shared().clear();
        });
        // A core made now asks for libmpv's log.
        MpvEnginePool::shared().clear();
        // The second and third path segments stand for an account name and password; the check
        // below expects both replaced by "***".
        const QString address = m_media->url(QStringLiteral("live/anna/s3cret/%1").arg(m_stream));
        {
            // The block ends the player's life before the captured lines are joined.
            MpvPlayer player(quietOptions());
            QSignalSpy failed(player.state(), &MpvPlayerState::fileFailed);
            player.open(address);
            QVERIFY(failed.wait(20000));
            // Refused ones too.
            player.open(QStringLiteral("file:///live/anna/s3cret/%1").arg(m_stream));
        }
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QLatin1String("/live/***/***/")), qPrintable(all));
        QVERIFY2(!all.contains(QLatin1String("s3cret")), qPrintable(all));
    }

    void pausesAndResumes()
    {
        MpvPlayer player(quietOptions());
        player.open(m_media->url(m_movie));
        QVERIFY(waitForPlaying(player));
        QSignalSpy playing(player.state(), &MpvPlayerState::playingChanged);

        // After the pause, 300 ms pass before the position is read, then it must stay the same
        // over another 500 ms.
        player.playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(!player.state()->playing(), 5000);
        QTest::qWait(300);
        const qint64 pausedAt = player.state()->position();
        QTest::qWait(500);
        QCOMPARE(player.state()->position(), pausedAt);

        player.playOrPause();
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->playing(), 5000);
        // The count of two playingChanged signals at the end shows that play() while already
        // playing emits no change.
        player.play(); // harmless while playing
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->position() > pausedAt, 5000);
        QVERIFY(player.state()->playing());
        QCOMPARE(playing.count(), 2);
    }

    void seeksToAbsolutePositions()
    {
        MpvPlayer player(quietOptions());
        player.open(m_media->url(m_movie));
        QVERIFY(waitForPlaying(player));
        // Seeks happen while paused, so the position should stay near the target; the tolerance is
        // a tenth of a second, and the second seek checks that backwards seeks work too.
        player.pause();
        player.seek(7 * second + 500000);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.state()->position() - (7 * second + 500000)) < 100000, 10000);
        player.seek(2 * second);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(player.state()->position() - 2 * second) < 100000, 10000);
    }

    void setsVolumeAndUnmutes()
    {
        MpvPlayer player(quietOptions());
        player.open(m_media->url(m_movie));
        QVERIFY(waitForPlaying(player));
        // The starting volume is 100. Mute is set straight on the engine so that setVolume is seen
        // to clear it; 130 shows volumes above 100 are kept.
        QCOMPARE(player.state()->volume(), 100.0);
        player.engine().setProperty("mute", true);
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->muted(), 5000);
        player.setVolume(55.5);
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->volume(), 55.5, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!player.state()->muted(), 5000);
        player.setVolume(130);
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->volume(), 130.0, 5000);
    }

    void listsAndChoosesTracks()
    {
        MpvPlayer player(quietOptions());
        player.open(m_media->url(m_movie));
        QVERIFY(waitForPlaying(player));
        // Four entries are expected for each kind: the "auto" and "no" choices plus the film's two
        // real tracks.
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->audioTracks().size(), 4, 10000);

        // Each track becomes "id:language"; the two choices have no language, hence "auto:" and
        // "no:".
        auto ids = [](const QList<MpvTrack> &tracks) {
            QStringList out;
            for (const MpvTrack &track : tracks)
                out << track.id + QLatin1Char(':') + track.language;
            return out;
        };
        const QStringList expected{"auto:", "no:", "1:eng", "2:fre"};
        QCOMPARE(ids(player.state()->audioTracks()), expected);
        QCOMPARE(ids(player.state()->subtitleTracks()), expected);
        // libmpv reports the track it chose by itself.
        QCOMPARE(player.state()->audioTrack().id, QStringLiteral("1"));

        player.setAudioTrackId(QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->audioTrack().id, QStringLiteral("2"), 5000);
        QCOMPARE(player.state()->audioTrack().language, QStringLiteral("fre"));
        player.setSubtitleTrackId(QStringLiteral("2"));
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->subtitleTrack().id, QStringLiteral("2"), 5000);
        player.setSubtitleTrackId(QStringLiteral("no"));
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->subtitleTrack().id, QStringLiteral("no"), 5000);
        player.setAudioTrackId(QStringLiteral("no"));
        QTRY_COMPARE_WITH_TIMEOUT(player.state()->audioTrack().id, QStringLiteral("no"), 5000);
        // Choosing "auto" only has to leave subtitles on; which track libmpv picks is not checked.
        player.setSubtitleTrackId(QStringLiteral("auto"));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->subtitleTrack().id != QLatin1String("no"), 5000);
    }

    void reportsCompletionAtTheEnd()
    {
        // Untimed decoding lets the 12-second film finish well within the 30-second wait.
        MpvPlayer player(quietOptions(true));
        QSignalSpy completed(player.state(), &MpvPlayerState::completedChanged);
        player.open(m_media->url(m_movie));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->completed(), 30000);
        QVERIFY(!player.state()->playing());
        // completedChanged must fire exactly once, with true, and the final position must lie past
        // 11 seconds.
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.first().first().toBool(), true);
        QVERIFY(player.state()->position() > 11 * second);
    }

    void positionChangesAreThrottled()
    {
        MpvPlayer player(quietOptions(true));
        QSignalSpy positions(player.state(), &MpvPlayerState::positionChanged);
        // The clock starts before the open, so elapsed time covers every report that could have
        // been sent.
        QElapsedTimer clock;
        clock.start();
        player.open(m_media->url(m_movie));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->completed(), 30000);
        // Two intervals after completion give a final throttled report time to arrive before
        // counting.
        QTest::qWait(2 * MpvPlayerState::positionIntervalMs);
        // 300 frames decoded as fast as possible; at most ten reports a second reach listeners.
        QVERIFY2(positions.count() <= clock.elapsed() / MpvPlayerState::positionIntervalMs + 2,
                 qPrintable(QString::number(positions.count())));
        // Throttling must not drop the last value: the final report equals the position the state
        // holds.
        QCOMPARE(positions.last().first().toLongLong(), player.state()->position());
    }

    void buffersWhenTheServerIsSlow()
    {
        MpvPlayer player(quietOptions());
        QSignalSpy buffering(player.state(), &MpvPlayerState::bufferingChanged);
        // Far below the stream's bit rate: the first frame comes late and playback then starves.
        player.open(m_media->liveUrl(m_stream, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->buffering(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!player.state()->buffering(), 60000);
        QVERIFY(player.state()->playing());
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->buffering(), 60000);
        QVERIFY(buffering.count() >= 3);
    }

    void releasesWhilePlaying()
    {
        auto player = std::make_unique<MpvPlayer>(quietOptions());
        QSignalSpy released(player.get(), &MpvPlayer::released);
        player->open(m_media->url(m_movie));
        QVERIFY(waitForPlaying(*player));
        // released must be emitted once, before release returns, and playing must already be
        // false.
        player->release();
        QCOMPARE(released.count(), 1);
        QVERIFY(player->isReleased());
        QVERIFY(!player->state()->playing());
        // Operations after release are ignored; opening reports refusal.
        player->seek(second);
        player->setVolume(10);
        // After release, open resolves immediately with false instead of reaching an engine.
        QFuture<bool> refused = player->open(m_media->url(m_movie));
        QVERIFY(refused.isFinished());
        QVERIFY(!refused.result());
        player.reset();

        // Destroying without an explicit release is the same.
        auto other = std::make_unique<MpvPlayer>(quietOptions());
        other->open(m_media->url(m_stream));
        QVERIFY(waitForPlaying(*other));
        other.reset();
        // Waiting for the global thread pool lets any work started by the destructor finish before
        // the next test.
        QThreadPool::globalInstance()->waitForDone();
    }

    void repeatedOpenAndReleaseKeepsMemory()
    {
        // One cycle opens the stream, waits for playback and releases; it returns whether playback
        // was reached.
        auto cycle = [this] {
            MpvPlayer player(quietOptions());
            player.open(m_media->url(m_stream));
            const bool ok = waitForPlaying(player);
            player.release();
            return ok;
        };
        // The first cycles grow the allocator's per-thread arenas to their working size.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(cycle());
            QThreadPool::globalInstance()->waitForDone();
        }
        // The engines made ready for the next player (at most MpvEnginePool::kept) are no growth.
        QVERIFY(MpvEnginePool::shared().idleCount() <= MpvEnginePool::kept);
        MpvEnginePool::shared().clear();
        QThreadPool::globalInstance()->waitForDone();
        malloc_trim(0);
        const qint64 before = residentBytes();
        for (int i = 0; i < 20; ++i) {
            QVERIFY(cycle());
            QThreadPool::globalInstance()->waitForDone();
        }
        QVERIFY(MpvEnginePool::shared().idleCount() <= MpvEnginePool::kept);
        MpvEnginePool::shared().clear();
        QThreadPool::globalInstance()->waitForDone();
        // Freed memory that the allocator keeps in its arenas is not growth.
        malloc_trim(0);
        const qint64 growth = residentBytes() - before;
        // Twenty cycles may add less than 30 MiB of resident memory; the failure message gives the
        // growth in whole megabytes.
        QVERIFY2(growth < 30 * 1024 * 1024,
                 qPrintable(QStringLiteral("grew by %1 MB").arg(growth / 1048576)));
    }
};

int main(int argc, char **argv)
{
    // A QCoreApplication is enough because the video output is null.
    QCoreApplication app(argc, argv);
    // libmpv expects the C numeric locale; it is set after the application object, which on Unix
    // takes the locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    MpvPlayerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mpv_player.moc"
