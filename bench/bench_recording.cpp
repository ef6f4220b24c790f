// Recording and the live pause buffer on the local provider's live MPEG-TS stream.
//
//   bench_recording [seconds recorded, default 60] [minutes paused, default 10]
//
// 1. Plain playback for the recording's length (the baseline), then the same with the stream
//    recorded: processor time of the process for each, and the bytes the engine received
//    (counted by a loopback relay between the provider and libmpv) against the bytes written.
// 2. A pause as long as asked: the pause buffer's disk use (libmpv's deleted cache file, seen
//    through /proc/self/fd) and the process's resident memory, before and after.
#include "platform/mpv/mpv_player.h"
#include "repositories/recording/recording_library.h"
#include "repositories/recording/stream_recorder.h"
#include "support/media_fixture.h"
#include "support/provider_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <sys/resource.h>

namespace {

// A loopback relay that counts what it passes on: libmpv asks it, it asks the provider.
class CountingRelay : public QObject
{
public:
    explicit CountingRelay(QUrl upstream) : m_upstream(std::move(upstream))
    {
        // Port 0 lets the system pick a free loopback port, which url() reads back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued connections, so the loop
            // drains them all.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    // The path is only a label: serve() never reads the request path, so any request gets the same
    // upstream stream.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/live.ts").arg(m_server.serverPort()); }
    // Counts only body bytes taken from the provider, not the header the relay writes itself;
    // callers take differences, since the count only grows.
    qint64 bytes() const { return m_bytes; }

private:
    void serve(QTcpSocket *socket)
    {
        // The "asked" property answers each socket once: later reads from it are ignored after a
        // chunk has held the blank line that ends the request headers.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->property("asked").toBool() && socket->readAll().contains("\r\n\r\n")) {
                socket->setProperty("asked", true);
                // No length is sent, so with Connection: close the body runs until either side
                // closes the socket.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
                // Each served socket gets its own upstream GET through the shared access manager.
                QNetworkReply *reply = m_network.get(QNetworkRequest(m_upstream));
                // The socket is the context object, so this relay of data stops once the socket is
                // deleted.
                connect(reply, &QNetworkReply::readyRead, socket, [this, reply, socket] {
                    const QByteArray data = reply->readAll();
                    // Bytes are counted before they are written on, so the figure is what arrived
                    // from the provider, whether or not libmpv has read it yet.
                    m_bytes += data.size();
                    socket->write(data);
                });
                // When libmpv hangs up, the upstream request is aborted and the socket is deleted
                // later, after its signal returns.
                connect(socket, &QTcpSocket::disconnected, reply, &QNetworkReply::abort);
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl m_upstream;
    QTcpServer m_server;
    QNetworkAccessManager m_network;
    qint64 m_bytes{0};
};

double processorSeconds()
{
    // Sums user and system time of the whole process, libmpv's threads included; seconds and
    // microseconds are added apart, e.g. 1 s + 600000 µs user and 0 s + 500000 µs system give 1 +
    // 1.1 = 2.1 s.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is resident pages, turned into bytes at 4096 per page; an
    // unreadable or short file gives 0.
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

// Bytes held by open files under `folder`, deleted ones included (libmpv unlinks its cache file).
qint64 openFileBytes(const QString &folder)
{
    qint64 total = 0;
    const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd"))
                                          .entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &descriptor : descriptors) {
        // Each descriptor is a link to its open file; the size is read through the descriptor's
        // own path, so a file unlinked from `folder` still counts.
        if (descriptor.symLinkTarget().startsWith(folder))
            total += QFileInfo(descriptor.absoluteFilePath()).size();
    }
    return total;
}

void play(int seconds)
{
    QElapsedTimer clock;
    clock.start();
    // Waits in 100 ms slices while handling events, so the relay and the player keep working
    // during the measured time.
    while (clock.elapsed() < seconds * 1000)
        QTest::qWait(100);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // A non-numeric argument becomes 0.
    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 60;
    const int pauseMinutes = argc > 2 ? QByteArray(argv[2]).toInt() : 10;

    QTemporaryDir data;
    ProviderProcess provider;
    if (!provider.start(data.filePath(QStringLiteral("provider")))) {
        std::fprintf(stderr, "the provider did not start\n");
        return 1;
    }
    const QUrl live(provider.baseUrl() + QStringLiteral("/live/%1/%2/%3.ts")
                                             .arg(ProviderProcess::demoUser, ProviderProcess::demoPassword)
                                             .arg(ProviderProcess::secondChannelId));
    const QString cache = data.filePath(QStringLiteral("timeshift"));
    // The pause buffer is kept at 30 and at least 5 more than the pause asked, e.g. a 10 min pause
    // gives 30 and a 60 min pause 65; it is set before any player is made.
    MpvPlayer::setTimeshift({std::max(30, pauseMinutes + 5), cache});
    const MpvOptions options = MediaFixture::quietOptions();
    RecordingLibrary library(data.filePath(QStringLiteral("recordings")));

    // Plain playback: the baseline.
    double plainCpu = 0;
    {
        // Each phase builds its own relay and player, so byte counts start at zero and each player
        // is gone before the next starts.
        CountingRelay relay(live);
        MpvPlayer player(options);
        player.open(relay.url());
        if (!MediaFixture::waitForPlaying(player, 30000))
            return 1;
        // Processor time is taken only once playback has begun, so start-up stays out of the
        // baseline.
        const double before = processorSeconds();
        play(seconds);
        plainCpu = processorSeconds() - before;
    }

    // The same with the stream recorded.
    double recordingCpu = 0;
    qint64 received = 0, written = 0;
    double probedLength = 0;
    {
        CountingRelay relay(live);
        MpvPlayer player(options);
        player.open(relay.url());
        if (!MediaFixture::waitForPlaying(player, 30000))
            return 1;
        const double before = processorSeconds();
        // Bytes that arrived before recording began are taken off below.
        const qint64 receivedBefore = relay.bytes();
        const QString error =
            StreamRecorder::start(&player, library, QStringLiteral("bench"), QStringLiteral("bench"));
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        StreamRecorder *recorder = StreamRecorder::of(&player);
        QString path;
        QObject::connect(recorder, &StreamRecorder::finished,
                         [&](const QString &finalPath) { path = finalPath; });
        // A stream opened again for the recording starts its count anew.
        QTest::qWaitFor([&] { return player.state()->playing() && !player.state()->buffering(); }, 30000);
        play(seconds);
        // Received bytes are read before stop(), so anything arriving while the recording closes
        // is left out of the ratio.
        received = relay.bytes() - receivedBefore;
        recorder->stop();
        // If finished never comes within 10 s, path stays empty and the written size read below is
        // 0.
        QTest::qWaitFor([&] { return !path.isEmpty(); }, 10000);
        // Unlike plainCpu, this span also covers stopping the recording and waiting for its file.
        recordingCpu = processorSeconds() - before;
        written = QFileInfo(path).size();
        QProcess probe;
        // ffprobe prints only the container duration as a bare number; no output reads as 0.
        probe.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                     QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                     path});
        probe.waitForFinished(30000);
        probedLength = probe.readAllStandardOutput().trimmed().toDouble();
    }
    std::printf("recording %d s of the provider's live stream\n", seconds);
    std::printf("  bytes received %lld, written %lld (%.3f of received), file plays %.1f s\n",
                static_cast<long long>(received), static_cast<long long>(written),
                received > 0 ? double(written) / double(received) : 0.0, probedLength);
    std::printf("  processor: plain playback %.2f s, playback + recording %.2f s (%.2fx)\n", plainCpu,
                recordingCpu, plainCpu > 0 ? recordingCpu / plainCpu : 0.0);

    // A long pause.
    {
        CountingRelay relay(live);
        MpvPlayer player(options);
        player.open(relay.url());
        if (!MediaFixture::waitForPlaying(player, 30000))
            return 1;
        // Two seconds of playback first, so the figures before the pause are taken from a running
        // stream.
        play(2);
        const qint64 residentBefore = residentBytes();
        const qint64 diskBefore = openFileBytes(cache);
        const qint64 receivedBefore = relay.bytes();
        player.pause();
        play(pauseMinutes * 60);
        const qint64 residentAfter = residentBytes();
        const qint64 diskAfter = openFileBytes(cache);
        const qint64 arrived = relay.bytes() - receivedBefore;
        // Rate in kB/s is bytes / 1000 / seconds paused, e.g. 600 MB over 10 min gives 600e6 /
        // 1000 / 600 = 1000 kB/s; a zero-length pause prints 0.
        std::printf("pause of %d min at the provider's rate (%.0f kB/s)\n", pauseMinutes,
                    pauseMinutes > 0 ? arrived / 1000.0 / (pauseMinutes * 60) : 0.0);
        std::printf("  received while paused %.1f MB; pause buffer on disk %.1f -> %.1f MB; resident memory "
                    "%.1f -> %.1f MB (%+.1f MB)\n",
                    arrived / 1e6, diskBefore / 1e6, diskAfter / 1e6, residentBefore / 1e6,
                    residentAfter / 1e6, (residentAfter - residentBefore) / 1e6);
        // Played on, it is still where it paused: the buffer kept it all.
        const qint64 pausedAt = player.state()->position();
        // The position from before resuming is compared with the one two seconds later.
        player.play();
        play(2);
        std::printf("  play after the pause: from %.1f s to %.1f s\n", pausedAt / 1e6,
                    player.state()->position() / 1e6);
    }
    // The two ratios again as key=value pairs, with the same guards against dividing by zero.
    std::printf("summary written_ratio=%.3f recording_cpu_ratio=%.2f\n",
                received > 0 ? double(written) / double(received) : 0.0,
                plainCpu > 0 ? recordingCpu / plainCpu : 0.0);
    return 0;
}
