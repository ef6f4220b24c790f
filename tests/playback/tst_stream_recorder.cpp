#include "platform/mpv/mpv_player.h"
#include "repositories/recording/recording_library.h"
#include "repositories/recording/stream_recorder.h"
#include "support/media_fixture.h"
#include "support/provider_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 plentyOfSpace = qint64(100) << 30;

// The length of a media file by ffprobe, in seconds; -1 when it cannot tell.
double probedSeconds(const QString &path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"),
                 QStringLiteral("default=noprint_wrappers=1:nokey=1"), path});
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = probe.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

// Recording what an engine plays, against real libmpv and a live stream from a loopback server.
class StreamRecorderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    QString m_stream;
    qint64 m_bytesPerSecond{0};

private slots:
    void initTestCase()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        m_media = std::make_unique<MediaFixture>();
        m_stream = m_media->makeTransportStream(QStringLiteral("live.ts"), 30);
        QVERIFY2(!m_stream.isEmpty(), qPrintable(m_media->lastError()));
        // Sent at its own rate, like a broadcast.
        m_bytesPerSecond = QFileInfo(m_media->path(m_stream)).size() / 30;
        StreamRecorder::setFreeSpaceProbe([](const QString &) { return plentyOfSpace; });
    }

    void cleanupTestCase() { StreamRecorder::setFreeSpaceProbe({}); }

    void init()
    {
        StreamRecorder::setFreeSpaceProbe([](const QString &) { return plentyOfSpace; });
    }

    // The file has a hidden name while written, its own name once closed, and plays for about
    // as long as it was recorded.
    void recordsUnderATemporaryNameUntilClosed()
    {
        QTemporaryDir folder;
        RecordingLibrary library(folder.path());
        MpvPlayer player(MediaFixture::quietOptions());
        player.open(m_media->liveUrl(m_stream, m_bytesPerSecond));
        QVERIFY(MediaFixture::waitForPlaying(player));
        const QDateTime started(QDate(2026, 12, 17), QTime(20, 15));
        QCOMPARE(StreamRecorder::start(&player, library, QStringLiteral("News: 24/7"), QStringLiteral("News"),
                                       started),
                 QString());
        StreamRecorder *recorder = StreamRecorder::of(&player);
        QVERIFY(recorder);
        QSignalSpy finished(recorder, &StreamRecorder::finished);
        const QString expected = QStringLiteral("News_ 24_7 2026-12-17 20-15.ts");
        QCOMPARE(QFileInfo(recorder->temporaryPath()).fileName(), RecordingLibrary::tempFileName(expected));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder->temporaryPath()).size() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->elapsedMs() >= 4000, 10000);
        // Nothing carries the final name while the file is written, and nothing is listed.
        QVERIFY(!QFileInfo::exists(library.pathOf(expected)));
        QVERIFY(library.list().isEmpty());
        const qint64 recordedMs = recorder->elapsedMs();
        recorder->stop();
        QVERIFY(!StreamRecorder::isRecording(&player));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 6000);
        QCOMPARE(finished.at(0).at(1).value<StreamRecorder::Outcome>(), StreamRecorder::Outcome::stopped);
        QVERIFY(!StreamRecorder::isRecording(&player));
        QCOMPARE(filesIn(folder.path()).filter(QStringLiteral(".part.")), QStringList());
        const QString path = library.pathOf(expected);
        QCOMPARE(finished.at(0).at(0).toString(), path);
        QVERIFY(QFileInfo(path).size() > 0);
        const QList<RecordingEntry> listed = library.list();
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().title, QStringLiteral("News: 24/7"));
        QCOMPARE(listed.first().lengthMs / 1000, recordedMs / 1000);

        // The stream is copied as it arrives, so the file is as long as the time recorded (what
        // libmpv had read ahead when the recording began comes on top, at most a few seconds).
        const double seconds = probedSeconds(path);
        QVERIFY2(seconds >= recordedMs / 1000.0 - 1.5 && seconds <= recordedMs / 1000.0 + 6,
                 qPrintable(QStringLiteral("%1 s recorded in %2 ms").arg(seconds).arg(recordedMs)));
        // And it plays.
        MpvPlayer replay(MediaFixture::quietOptions());
        replay.openFile(path);
        QVERIFY(MediaFixture::waitForPlaying(replay));
        QTRY_VERIFY_WITH_TIMEOUT(replay.state()->duration() > 0, 10000);
    }

    void refusesToStart_data()
    {
        QTest::addColumn<bool>("underAFile");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<QString>("told");
        QTest::addRow("folder cannot be made")
            << true << plentyOfSpace << QStringLiteral("cannot be written");
        QTest::addRow("less than 1 GiB free")
            << false << (qint64(1) << 30) - 1 << QStringLiteral("less than 1 GiB");
    }

    // Nothing starts and nothing is left behind.
    void refusesToStart()
    {
        QFETCH(bool, underAFile);
        QFETCH(qint64, freeBytes);
        QFETCH(QString, told);
        QTemporaryDir root;
        QFile file(root.filePath(QStringLiteral("a-file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A folder inside a plain file cannot exist, whoever runs the test.
        const QString folder = underAFile ? file.fileName() + QStringLiteral("/recordings") : root.path();
        RecordingLibrary library(folder);
        StreamRecorder::setFreeSpaceProbe([freeBytes](const QString &) { return freeBytes; });
        MpvPlayer player(MediaFixture::quietOptions());
        player.open(m_media->liveUrl(m_stream, m_bytesPerSecond));
        QVERIFY(MediaFixture::waitForPlaying(player));
        const QString error =
            StreamRecorder::start(&player, library, QStringLiteral("News"), QStringLiteral("News"));
        QVERIFY2(error.contains(told), qPrintable(error));
        QVERIFY(!StreamRecorder::isRecording(&player));
        QCOMPARE(filesIn(root.path()), QStringList{QStringLiteral("a-file")});
    }

    // The disk running low stops the recording cleanly: what was written is kept, named.
    void stopsWhenTheDiskFills()
    {
        QTemporaryDir folder;
        RecordingLibrary library(folder.path());
        MpvPlayer player(MediaFixture::quietOptions());
        player.open(m_media->liveUrl(m_stream, m_bytesPerSecond));
        QVERIFY(MediaFixture::waitForPlaying(player));
        QCOMPARE(StreamRecorder::start(&player, library, QStringLiteral("Match"), QStringLiteral("Sport")),
                 QString());
        StreamRecorder *recorder = StreamRecorder::of(&player);
        QSignalSpy finished(recorder, &StreamRecorder::finished);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder->temporaryPath()).size() > 0, 10000);
        StreamRecorder::setFreeSpaceProbe([](const QString &) { return qint64(10) << 20; });
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.at(0).at(1).value<StreamRecorder::Outcome>(), StreamRecorder::Outcome::diskFull);
        QVERIFY(finished.at(0).at(2).toString().contains(QStringLiteral("disk is full")));
        QVERIFY(QFileInfo(finished.at(0).at(0).toString()).size() > 0);
        QCOMPARE(library.list().size(), 1);
        QVERIFY(!StreamRecorder::isRecording(&player));
        // The stream plays on.
        QVERIFY(player.state()->playing());
    }

    // A file that takes no bytes while the stream arrives is a failed write: the user is told
    // and no empty file stays.
    void tellsOfAWriteFailure()
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full to fail writes");
        QTemporaryDir folder;
        RecordingLibrary library(folder.path());
        const QDateTime started(QDate(2026, 12, 17), QTime(21, 0));
        // Every write to the file fails as on a full disk.
        const QString temporary = folder.filePath(QStringLiteral("full-disk.ts"));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), temporary));
        StreamRecorder::setOutputRedirect([temporary](const QString &) { return temporary; });
        const auto restore = qScopeGuard([] { StreamRecorder::setOutputRedirect({}); });
        MpvPlayer player(MediaFixture::quietOptions());
        player.open(m_media->liveUrl(m_stream, m_bytesPerSecond));
        QVERIFY(MediaFixture::waitForPlaying(player));
        QCOMPARE(StreamRecorder::start(&player, library, QStringLiteral("Film"), QStringLiteral("Cinema"),
                                       started),
                 QString());
        StreamRecorder *recorder = StreamRecorder::of(&player);
        QCOMPARE(recorder->temporaryPath(), temporary);
        QSignalSpy finished(recorder, &StreamRecorder::finished);
        QVERIFY(MediaFixture::waitForPlaying(player));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->position() > 0, 10000);
        // The one-second check, run at once.
        for (int i = 0; i <= StreamRecorder::stallSeconds && !recorder->isStopping(); ++i)
            recorder->check();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 6000);
        QCOMPARE(finished.at(0).at(1).value<StreamRecorder::Outcome>(), StreamRecorder::Outcome::writeFailed);
        QVERIFY(finished.at(0).at(2).toString().contains(QStringLiteral("could not be written")));
        QCOMPARE(finished.at(0).at(0).toString(), QString());
        QCOMPARE(filesIn(folder.path()), QStringList());
        QVERIFY(library.list().isEmpty());
    }

    // The end of the stream closes the file under its name.
    void stopsAtTheStreamsEnd()
    {
        QTemporaryDir folder;
        RecordingLibrary library(folder.path());
        MediaFixture &media = *m_media;
        const QString shortStream = media.makeTransportStream(QStringLiteral("short.ts"), 4);
        QVERIFY(!shortStream.isEmpty());
        MpvPlayer player(MediaFixture::quietOptions());
        player.open(media.liveUrl(shortStream, QFileInfo(media.path(shortStream)).size() / 4));
        QVERIFY(MediaFixture::waitForPlaying(player));
        QCOMPARE(StreamRecorder::start(&player, library, QStringLiteral("Short"), QStringLiteral("News")),
                 QString());
        QSignalSpy finished(StreamRecorder::of(&player), &StreamRecorder::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.at(0).at(1).value<StreamRecorder::Outcome>(), StreamRecorder::Outcome::streamEnded);
        QVERIFY2(finished.at(0).at(2).toString().contains(QStringLiteral("stream ended")),
                 qPrintable(finished.at(0).at(2).toString()));
        QVERIFY(QFileInfo(finished.at(0).at(0).toString()).size() > 0);
        QCOMPARE(filesIn(folder.path()).filter(QStringLiteral(".part.")), QStringList());
    }

    // Another open on the engine closes the file first: libmpv would start it again from nothing.
    void anotherOpenClosesTheFileFirst()
    {
        QTemporaryDir folder;
        RecordingLibrary library(folder.path());
        MpvPlayer player(MediaFixture::quietOptions());
        player.open(m_media->liveUrl(m_stream, m_bytesPerSecond));
        QVERIFY(MediaFixture::waitForPlaying(player));
        QCOMPARE(StreamRecorder::start(&player, library, QStringLiteral("First"), QStringLiteral("One")),
                 QString());
        StreamRecorder *recorder = StreamRecorder::of(&player);
        QSignalSpy finished(recorder, &StreamRecorder::finished);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(recorder->temporaryPath()).size() > 0, 10000);
        player.open(m_media->liveUrl(m_stream, m_bytesPerSecond));
        QVERIFY(!StreamRecorder::isRecording(&player));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 6000);
        const QString path = finished.at(0).at(0).toString();
        const qint64 size = QFileInfo(path).size();
        QVERIFY(size > 0);
        QVERIFY(MediaFixture::waitForPlaying(player));
        QTRY_VERIFY_WITH_TIMEOUT(player.state()->position() > 2000000, 10000);
        QCOMPARE(QFileInfo(path).size(), size);
        QCOMPARE(library.list().size(), 1);
    }

    // A live channel sent as panels send it (two seconds at once, then at its own rate), on an
    // engine that keeps a pause buffer as the live screen's does, on a computer whose sound
    // device cannot be opened: libmpv copies only the tracks it plays into the file, so the
    // sound must still be played (to no device) or the file stops growing.
    void recordsAPacedLiveChannelUntilStopped()
    {
        ProviderProcess provider;
        QVERIFY2(provider.start({}, {QStringLiteral("--catalogue-size"), QStringLiteral("3"),
                                     QStringLiteral("--live-burst"), QStringLiteral("2")}),
                 qPrintable(provider.errorString()));
        QTemporaryDir folder;
        QTemporaryDir buffers;
        const MpvPlayer::Timeshift timeshift = MpvPlayer::timeshift();
        MpvPlayer::setTimeshift({1, buffers.path()});
        const auto restore = qScopeGuard([timeshift] { MpvPlayer::setTimeshift(timeshift); });
        RecordingLibrary library(folder.path());
        MpvPlayer player(MediaFixture::unplayableSoundOptions());
        player.open(provider.baseUrl() + QStringLiteral("/live/%1/%2/%3.ts")
                                             .arg(QLatin1String(ProviderProcess::demoUser),
                                                  QLatin1String(ProviderProcess::demoPassword))
                                             .arg(ProviderProcess::secondChannelId));
        QVERIFY(MediaFixture::waitForPlaying(player, 60000));
        QVERIFY(player.hasPauseBuffer());
        QCOMPARE(StreamRecorder::start(&player, library, QStringLiteral("Late news"), QStringLiteral("News")),
                 QString());
        StreamRecorder *recorder = StreamRecorder::of(&player);
        QVERIFY(recorder);
        QSignalSpy finished(recorder, &StreamRecorder::finished);
        const QString temporary = recorder->temporaryPath();
        const auto stoppedEarly = [&finished] {
            return finished.isEmpty() ? QString() : finished.at(0).at(2).toString();
        };
        // Well past the burst, and for longer than a file may stand still, the file grows.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->elapsedMs() >= 4000 || !finished.isEmpty(), 10000);
        QVERIFY2(finished.isEmpty(), qPrintable(stoppedEarly()));
        const qint64 sizeAtFour = QFileInfo(temporary).size();
        QTRY_VERIFY_WITH_TIMEOUT(
            (recorder->elapsedMs() >= 12000 && QFileInfo(temporary).size() > sizeAtFour) ||
                !finished.isEmpty(),
            20000);
        QVERIFY2(finished.isEmpty(), qPrintable(stoppedEarly()));
        QVERIFY(StreamRecorder::isRecording(&player));

        const qint64 recordedMs = recorder->elapsedMs();
        recorder->stop();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 6000);
        QCOMPARE(finished.at(0).at(1).value<StreamRecorder::Outcome>(), StreamRecorder::Outcome::stopped);
        const QString path = finished.at(0).at(0).toString();
        QVERIFY2(!path.contains(QStringLiteral("incomplete")), qPrintable(path));
        QCOMPARE(library.list().size(), 1);
        QCOMPARE(library.list().first().title, QStringLiteral("Late news"));
        // As long as the time recorded, far longer than the burst, and it plays.
        const double seconds = probedSeconds(path);
        QVERIFY2(seconds >= recordedMs / 1000.0 - 3,
                 qPrintable(QStringLiteral("%1 s recorded in %2 ms").arg(seconds).arg(recordedMs)));
        MpvPlayer replay(MediaFixture::quietOptions());
        replay.openFile(path);
        QVERIFY(MediaFixture::waitForPlaying(replay));
        QTRY_VERIFY_WITH_TIMEOUT(replay.state()->duration() > 8000000, 10000);
    }
};

QTEST_MAIN(StreamRecorderTest)
#include "tst_stream_recorder.moc"
