/*
 * Makes test media with the ffmpeg command-line tool in a temporary folder and serves that folder
 * over a loopback HTTP server. One route under /media/ reads the requested file whole on each
 * request. It sends the file either as a ranged reply of known length or, when the query holds
 * "live", as a chunked stream. A "rate" value paces both in chunks of a tenth of it, each followed
 * by a 100 ms sleep. The make methods build ffmpeg arguments from shared input and codec pieces
 * and return the name to pass to url(), or an empty text with ffmpeg's message kept for
 * lastError().
 */
#include "media_fixture.h"

#include "platform/mpv/mpv_player.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::shared_ptr<std::vector<char>> readWhole(const QString &path)
{
    QFile file(path);
    // Null for a missing or unreadable file, which the route answers with 404.
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    // Shared ownership keeps the bytes alive for the content providers, which httplib calls after
    // the handler has returned.
    return std::make_shared<std::vector<char>>(bytes.begin(), bytes.end());
}

std::string contentType(const QString &path)
{
    if (path.endsWith(QLatin1String(".m3u8")))
        return "application/vnd.apple.mpegurl";
    if (path.endsWith(QLatin1String(".ts")))
        return "video/mp2t";
    if (path.endsWith(QLatin1String(".mkv")))
        return "video/x-matroska";
    return "application/octet-stream";
}

void writeSubtitles(const QString &path, const QString &word, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QByteArray text;
    // One cue per second, numbered from 1, with text such as "Hello 0".
    for (int s = 0; s < seconds; ++s) {
        text += QByteArray::number(s + 1) + "\n";
        // For s = 5 the cue runs "00:00:05,000 --> 00:00:05,900", so each cue ends before the next
        // starts.
        text += QStringLiteral("00:00:%1,000 --> 00:00:%1,900\n").arg(s, 2, 10, QLatin1Char('0')).toLatin1();
        text += word.toUtf8() + " " + QByteArray::number(s) + "\n\n";
    }
    file.write(text);
}

} // namespace

MediaFixture::MediaFixture()
{
    const QString root = m_dir.path();
    // The folder path is copied into the handler, which runs on the server's thread.
    m_server.routes().Get(R"(/media/(.+))", [root](const httplib::Request &request,
                                                   httplib::Response &response) {
        const QString name = QString::fromStdString(request.matches[1].str());
        // Any name containing "..", even inside a file name, is refused with 403 before a file is
        // read.
        if (name.contains(QLatin1String(".."))) {
            response.status = 403;
            return;
        }
        const auto data = readWhole(root + QLatin1Char('/') + name);
        if (!data) {
            response.status = 404;
            return;
        }
        // With no rate, or one of 0 or less, the reply is sent unpaced.
        const qint64 rate = request.has_param("rate") ? std::stoll(request.get_param_value("rate")) : 0;
        if (request.has_param("live")) {
            // Like a live channel: no length, no seeking, bytes as they "arrive".
            auto offset = std::make_shared<size_t>(0);
            response.set_chunked_content_provider(
                contentType(name), [data, rate, offset](size_t, httplib::DataSink &sink) {
                    // Example: rate 100000 gives 10000-byte chunks every 100 ms, about 100000
                    // bytes a second. Rates below 10 still send one byte per chunk, and unpaced
                    // chunks are 256 KiB.
                    const size_t chunk = rate > 0 ? size_t(qMax<qint64>(rate / 10, 1)) : size_t(256 * 1024);
                    const size_t count = std::min(chunk, data->size() - *offset);
                    // Once every byte is written, done() ends the chunked reply.
                    if (count == 0) {
                        sink.done();
                        return true;
                    }
                    if (!sink.write(data->data() + *offset, count))
                        return false;
                    *offset += count;
                    if (rate > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    return true;
                });
            return;
        }
        // Advertised so that players can seek with Range requests; httplib passes each range's
        // offset and length to the provider below.
        response.set_header("Accept-Ranges", "bytes");
        response.set_content_provider(data->size(), contentType(name),
                                      [data, rate](size_t offset, size_t length, httplib::DataSink &sink) {
                                          // Paced replies go out in tenths of a second's worth of bytes.
                                          const size_t chunk = rate > 0 ? size_t(qMax<qint64>(rate / 10, 1))
                                                                        : size_t(256 * 1024);
                                          // At most one chunk goes out per call; httplib calls
                                          // again with a later offset for the rest of the range.
                                          const size_t count = std::min(chunk, length);
                                          if (!sink.write(data->data() + offset, count))
                                              return false;
                                          if (rate > 0)
                                              std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                          return true;
                                      });
    });
    // Started only after the route is added, because routes must be in place before start().
    m_server.start();
}

MediaFixture::~MediaFixture() = default;

bool MediaFixture::ffmpegAvailable()
{
    // Only looks ffmpeg up on the PATH; it does not check which encoders it has.
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

bool MediaFixture::runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    // Relative names in the arguments, both outputs and subtitle inputs, resolve inside the
    // temporary folder.
    process.setWorkingDirectory(m_dir.path());
    // -y lets a later call overwrite an earlier output of the same name.
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    // A start failure, a run over two minutes, a crash or a non-zero exit all count as failure;
    // only then is m_error replaced.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_error = QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

namespace {

// Input 0 is a 320x240 test pattern at 25 fps and input 1 a 440 Hz tone, both cut to the given
// length in seconds.
QStringList lavfiInputs(int seconds)
{
    const QString d = QString::number(seconds);
    return {QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=25:duration=") + d,
            QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=") + d};
}

// At 25 fps, -g 25 gives one key frame per second of video.
QStringList videoCodec()
{
    // Short GOPs so that a seek or a joined stream finds a key frame at once.
    return {QStringLiteral("-c:v"),      QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-g"),      QStringLiteral("25"),
            QStringLiteral("-pix_fmt"),  QStringLiteral("yuv420p")};
}

} // namespace

QString MediaFixture::makeMovie(const QString &name, int seconds)
{
    // The subtitle files are rewritten on each call, before ffmpeg reads them as inputs 3 and 4.
    writeSubtitles(path(QStringLiteral("eng.srt")), QStringLiteral("Hello"), seconds);
    writeSubtitles(path(QStringLiteral("fre.srt")), QStringLiteral("Bonjour"), seconds);
    QStringList args = lavfiInputs(seconds);
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=880:sample_rate=48000:duration=%1").arg(seconds)
         << QStringLiteral("-i") << QStringLiteral("eng.srt") << QStringLiteral("-i")
         << QStringLiteral("fre.srt");
    // Output stream order: video, the 440 Hz tone as the first audio track, the 880 Hz tone as the
    // second, then the two subtitle files; the metadata below labels them eng and fre by that
    // order.
    for (const char *map : {"0:v", "1:a", "2:a", "3:s", "4:s"})
        args << QStringLiteral("-map") << QString::fromLatin1(map);
    args << videoCodec() << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("48k") << QStringLiteral("-c:s") << QStringLiteral("srt");
    args << QStringLiteral("-metadata:s:a:0") << QStringLiteral("language=eng")
         << QStringLiteral("-metadata:s:a:1") << QStringLiteral("language=fre")
         << QStringLiteral("-metadata:s:s:0") << QStringLiteral("language=eng")
         << QStringLiteral("-metadata:s:s:1") << QStringLiteral("language=fre") << name;
    // The name is relative to the folder, ready for url() or path().
    return runFfmpeg(args) ? name : QString();
}

QString MediaFixture::makeTransportStream(const QString &name, int seconds)
{
    QStringList args = lavfiInputs(seconds);
    args << videoCodec() << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("48k") << QStringLiteral("-f") << QStringLiteral("mpegts") << name;
    return runFfmpeg(args) ? name : QString();
}

QString MediaFixture::makeHls(const QString &name, int seconds)
{
    // The segment folder must exist before ffmpeg writes seg000.ts and the segments after it.
    QDir(m_dir.path()).mkpath(name);
    QStringList args = lavfiInputs(seconds);
    // -hls_list_size 0 keeps every segment in the playlist, so it covers the whole length;
    // -hls_time 1 with a key frame every second gives one-second segments.
    args << videoCodec() << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("48k") << QStringLiteral("-f") << QStringLiteral("hls")
         << QStringLiteral("-hls_time") << QStringLiteral("1") << QStringLiteral("-hls_list_size")
         << QStringLiteral("0") << QStringLiteral("-hls_segment_filename")
         << name + QStringLiteral("/seg%03d.ts") << name + QStringLiteral("/index.m3u8");
    return runFfmpeg(args) ? name + QStringLiteral("/index.m3u8") : QString();
}

QString MediaFixture::url(const QString &file, qint64 bytesPerSecond) const
{
    QString address = m_server.baseUrl() + QStringLiteral("/media/") + file;
    if (bytesPerSecond > 0)
        address += QStringLiteral("?rate=") + QString::number(bytesPerSecond);
    return address;
}

QString MediaFixture::liveUrl(const QString &file, qint64 bytesPerSecond) const
{
    // The live flag joins any rate with '&' or starts the query with '?', for example
    // "/media/a.ts?rate=5000&live=1" or "/media/a.ts?live=1".
    return url(file, bytesPerSecond) +
           (bytesPerSecond > 0 ? QStringLiteral("&live=1") : QStringLiteral("?live=1"));
}

QString MediaFixture::path(const QString &file) const
{
    return m_dir.path() + QLatin1Char('/') + file;
}

MpvOptions MediaFixture::quietOptions()
{
    MpvOptions options;
    options.videoOutput = "null";
    options.audioOutput = "null";
    return options;
}

MpvOptions MediaFixture::unplayableSoundOptions()
{
    MpvOptions options = quietOptions();
    // A device no sound system has; where libmpv lacks the output, it fails all the same.
    options.audioOutput = unplayableAudioOutput;
    // Passed to mpv as an extra option pair, naming a device for the alsa output.
    options.extra.append(qMakePair(QByteArray("audio-device"), QByteArray(unplayableAudioDevice)));
    return options;
}

bool MediaFixture::waitForPlaying(MpvPlayer &player, int timeoutMs)
{
    // qWaitFor keeps processing events between checks, so the player's state can update while the
    // test waits.
    return QTest::qWaitFor([&] { return player.state()->playing() && !player.state()->buffering(); },
                           timeoutMs);
}
