/*
 * Makes the provider's media with ffmpeg on a worker thread, once per cache folder. It builds the
 * media in a temporary folder, renames it into a versioned folder marked by a "complete" file,
 * then reads every file into memory. The live loop is kept as its HLS segments, each with the
 * per-PID packet counts that come before it. This lets liveSegment turn the loop into an endless
 * stream by moving timestamps and continuity counters on by whole loops. The live clock (epoch,
 * seconds at epoch, rate) is guarded by m_mutex. Callers must see waitReady return true before
 * they read the movie, episode, archive or segments.
 */
#include "media_library.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Every MPEG-TS packet is 188 bytes.
constexpr int tsPacket = 188;
// PTS, DTS and the PCR base are 33-bit counts of 90 kHz ticks, so shifted values are taken modulo
// 2^33.
constexpr qint64 ptsWrap = qint64(1) << 33;

// Every clip is tiny and quick to make: 320x180, low bitrates, x264 "veryfast".
const QStringList videoCodec{"-c:v",     "libx264", "-preset",    "veryfast",
                             "-pix_fmt", "yuv420p", "-profile:v", "main"};

// Fixed arguments go first: only errors are logged, stdin is never read, and outputs are
// overwritten. Channels are merged so that readAll returns ffmpeg's error text. ffmpeg gets 10
// seconds to start and two minutes to finish, and is killed on abort or timeout.
bool runFfmpeg(const QStringList &arguments, const QString &workDir, const std::atomic<bool> &abort,
               QString &error)
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    if (!process.waitForStarted(10000)) {
        error = "ffmpeg could not be started (is it installed?)";
        return false;
    }
    // Polled so that stopping the provider during a first start does not wait for ffmpeg.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!process.waitForFinished(100)) {
        if (abort || std::chrono::steady_clock::now() > deadline) {
            process.kill();
            process.waitForFinished(5000);
            error = abort ? "stopped" : "ffmpeg took too long";
            return false;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = "ffmpeg failed: " + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// True only when the file opened and every byte of the text was written.
bool writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Four SRT cues, cue i running from 1 + 7i seconds to 6.5 + 7i seconds. For example cue 1 is
// 00:00:01,000 --> 00:00:06,500 and cue 4 is 00:00:22,000 --> 00:00:27,500, all inside the 30 s
// movie.
QByteArray subtitles(bool french)
{
    static const char *english[] = {"Welcome to the QEV demo movie.", "This line is the English subtitle.",
                                    "The second audio track speaks French.", "Thank you for watching."};
    static const char *francais[] = {"Bienvenue dans le film de démonstration.",
                                     "Cette ligne est le sous-titre français.",
                                     "La première piste audio est en anglais.", "Merci d'avoir regardé."};
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        const int from = 1 + i * 7;
        out += QByteArray::number(i + 1) + "\n";
        out += QStringLiteral("00:00:%1,000 --> 00:00:%2,500\n")
                   .arg(from, 2, 10, QLatin1Char('0'))
                   .arg(from + 5, 2, 10, QLatin1Char('0'))
                   .toLatin1();
        out += QByteArray(french ? francais[i] : english[i]) + "\n\n";
    }
    return out;
}

// A PES timestamp is 33 bits spread over five bytes with marker bits between them: 3 bits in byte
// 0, then 15 bits in bytes 1 and 2, then 15 bits in bytes 3 and 4. The shifts drop the markers.
qint64 readTimestamp(const uchar *p)
{
    return (qint64((p[0] >> 1) & 0x07) << 30) | (qint64(p[1]) << 22) | (qint64(p[2] >> 1) << 15) |
           (qint64(p[3]) << 7) | (p[4] >> 1);
}

// The inverse of readTimestamp. Mask 0xF1 keeps the high four bits and the low marker bit of byte
// 0, and bytes 2 and 4 get their marker bit set to 1.
void writeTimestamp(uchar *p, qint64 ts)
{
    p[0] = uchar((p[0] & 0xF1) | ((ts >> 29) & 0x0E));
    p[1] = uchar(ts >> 22);
    p[2] = uchar(((ts >> 14) & 0xFE) | 1);
    p[3] = uchar(ts >> 7);
    p[4] = uchar(((ts << 1) & 0xFE) | 1);
}

// The 13-bit PID is the low 5 bits of byte 1 followed by byte 2.
int pidOf(const uchar *p)
{
    return ((p[1] & 0x1F) << 8) | p[2];
}

// Bit 0x10 of byte 3 says the packet carries a payload; only such packets advance the 4-bit
// continuity counter.
bool hasPayload(const uchar *p)
{
    return (p[3] & 0x10) != 0;
}

// Moves the PCR, PTS and DTS of every packet on by `offset` (90 kHz ticks) and numbers the
// continuity counters from `counters`, so a repeated segment continues the stream instead of
// jumping back in time.
void shiftPackets(QByteArray &data, qint64 offset, QHash<int, qint64> counters)
{
    // Works in place on the caller's copy; a trailing part shorter than a packet is left
    // untouched.
    auto *bytes = reinterpret_cast<uchar *>(data.data());
    for (qsizetype at = 0; at + tsPacket <= data.size(); at += tsPacket) {
        uchar *p = bytes + at;
        // Packets without the 0x47 sync byte are skipped, not resynchronised, so everything relies
        // on the segment files being packet-aligned.
        if (p[0] != 0x47)
            continue;
        const int pid = pidOf(p);
        // Null packets (PID 0x1FFF) carry no counter or timestamps.
        if (pid == 0x1FFF)
            continue;
        if (hasPayload(p)) {
            // The low 4 bits of the running count become the packet's counter. For example a
            // running count of 483 for a PID writes 483 & 0x0F = 3, and the next payload packet
            // gets 4.
            qint64 &counter = counters[pid];
            p[3] = uchar((p[3] & 0xF0) | (counter & 0x0F));
            ++counter;
        }
        int payload = 4;
        // Bit 0x20 means an adaptation field follows. Byte 4 is its length, and bit 0x10 of byte 5
        // flags a PCR, whose 33-bit base sits in bytes 6 to 10. Only the top bit of byte 10 is
        // replaced, so the reserved bits and the PCR extension stay as they were.
        if (p[3] & 0x20) {
            const int length = p[4];
            if (length > 0 && (p[5] & 0x10) && length >= 7) {
                qint64 base = (qint64(p[6]) << 25) | (qint64(p[7]) << 17) | (qint64(p[8]) << 9) |
                              (qint64(p[9]) << 1) | (p[10] >> 7);
                base = (base + offset) % ptsWrap;
                p[6] = uchar(base >> 25);
                p[7] = uchar(base >> 17);
                p[8] = uchar(base >> 9);
                p[9] = uchar(base >> 1);
                p[10] = uchar(((base & 1) << 7) | (p[10] & 0x7F));
            }
            // The payload starts after the 4-byte header, the length byte and the adaptation field
            // itself.
            payload = 5 + length;
        }
        const bool unitStart = (p[1] & 0x40) != 0;
        // Only packets that begin a PES, that carry a payload and that are not the PAT (PID 0) are
        // looked at. They also need room for a header up to the end of a DTS at byte 19 of the
        // PES.
        if (!unitStart || !hasPayload(p) || pid == 0 || payload + 19 > tsPacket)
            continue;
        uchar *pes = p + payload;
        // Stream ids of 0xC0 and above cover audio and video, so PES headers of other streams keep
        // their timestamps.
        if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || pes[3] < 0xC0)
            continue; // not an audio or video PES header
        // The top two bits of byte 7 are the PTS_DTS flags: 2 means a PTS at byte 9, and 3 adds a
        // DTS at byte 14.
        const int flags = pes[7] >> 6;
        if (flags & 0x2)
            writeTimestamp(pes + 9, (readTimestamp(pes + 9) + offset) % ptsWrap);
        if (flags == 0x3)
            writeTimestamp(pes + 14, (readTimestamp(pes + 14) + offset) % ptsWrap);
    }
}

// Counts per PID the packets that shiftPackets would number, using the same sync, null-PID and
// payload tests, so the counts and the numbering stay in step.
QHash<int, qint64> countPayloadPackets(const QByteArray &data)
{
    QHash<int, qint64> counts;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    for (qsizetype at = 0; at + tsPacket <= data.size(); at += tsPacket) {
        const uchar *p = bytes + at;
        if (p[0] == 0x47 && pidOf(p) != 0x1FFF && hasPayload(p))
            ++counts[pidOf(p)];
    }
    return counts;
}

// An unreadable file gives an empty array, which loadFrom treats as an incomplete cache.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

MediaLibrary::MediaLibrary(QString cacheDir) : m_cacheDir(std::move(cacheDir)) {}

// Setting m_abort makes runFfmpeg kill a running ffmpeg within one 100 ms poll, so the join does
// not wait for the whole generation.
MediaLibrary::~MediaLibrary()
{
    m_abort = true;
    if (m_worker.joinable())
        m_worker.join();
}

// Must be called once: assigning a new thread to a joinable m_worker would end the program.
void MediaLibrary::startPreparing()
{
    m_worker = std::thread([this] { prepare(); });
}

// The predicate covers both spurious wake-ups and a library that finished before the call. On
// timeout m_ready is still false, so the result reads as "not ready yet".
bool MediaLibrary::waitReady(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_mutex);
    m_readyChanged.wait_for(lock, timeout, [this] { return m_finished; });
    return m_ready;
}

QString MediaLibrary::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

// A folder counts as usable only when it holds "complete", and generate writes that file last, so
// a half-made folder is never loaded.
void MediaLibrary::prepare()
{
    const QString target = QDir(m_cacheDir).filePath(ffmpegVersionFolder());
    QString error;
    bool ok = QFile::exists(QDir(target).filePath("complete"));
    if (!ok) {
        // Made in a side folder and renamed: a second provider sharing the cache either sees
        // the finished folder or makes its own and keeps whichever landed first.
        QDir().mkpath(m_cacheDir);
        // The XXXXXX is filled in to give a unique side folder; when the rename does not happen,
        // auto-removal deletes it as work goes out of scope.
        QTemporaryDir work(QDir(m_cacheDir).filePath("media-XXXXXX"));
        work.setAutoRemove(true);
        ok = work.isValid() && generate(work.path(), error);
        // The rename fails when the target already exists, as when another provider finished
        // first. If that target is complete, it is used and this run's own copy is thrown away.
        if (ok && !QDir().rename(work.path(), target) && !QFile::exists(QDir(target).filePath("complete"))) {
            ok = false;
            error = "cannot move the media into " + target;
        }
    }
    // Loaded from the target in both cases, whether this run made it or found it ready.
    ok = ok && loadFrom(target, error);
    // The outcome is published under the mutex together with a fresh m_epoch, so live sequence 0
    // goes on air when the media becomes ready, not when the library was built.
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_ready = ok;
    m_error = error;
    m_epoch = std::chrono::steady_clock::now();
    m_readyChanged.notify_all();
}

// The subtitle files must exist before the movie run, which reads eng.srt and fre.srt as inputs.
// All relative paths resolve in dir, because runFfmpeg makes it the working directory.
bool MediaLibrary::generate(const QString &dir, QString &error) const
{
    QDir(dir).mkpath("live");
    if (!writeText(QDir(dir).filePath("eng.srt"), subtitles(false)) ||
        !writeText(QDir(dir).filePath("fre.srt"), subtitles(true))) {
        error = "cannot write the subtitle files";
        return false;
    }
    // The live loop: 10.24 s = 256 frames at 25 fps = 480 AAC frames at 48 kHz, so the loop
    // closes exactly; a key frame every 64 frames cuts it into four 2.56 s segments. The
    // sound is one AAC frame short because the encoder adds one frame of priming.
    const QStringList live =
        QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25",
                    "-f", "lavfi", "-i", "sine=frequency=523:sample_rate=48000:duration=10.218667",
                    "-t", "10.24"} +
        videoCodec +
        QStringList{"-g",
                    "64",
                    "-keyint_min",
                    "64",
                    "-sc_threshold",
                    "0",
                    "-b:v",
                    "250k",
                    "-maxrate",
                    "300k",
                    "-bufsize",
                    "300k",
                    "-c:a",
                    "aac",
                    "-b:a",
                    "48k",
                    "-ac",
                    "1",
                    "-f",
                    "hls",
                    "-hls_time",
                    "2.5",
                    "-hls_list_size",
                    "0",
                    "-hls_segment_filename",
                    "live/seg%d.ts",
                    "live/index.m3u8"};
    // Five inputs: test video, two sines (440 Hz and 660 Hz) as the English and French audio
    // tracks, and the two SRT files as subtitle tracks, all cut to 30 s.
    const QStringList movie = QStringList{"-f",   "lavfi",   "-i",   "testsrc=size=320x180:rate=25",
                                          "-f",   "lavfi",   "-i",   "sine=frequency=440:sample_rate=48000",
                                          "-f",   "lavfi",   "-i",   "sine=frequency=660:sample_rate=48000",
                                          "-i",   "eng.srt", "-i",   "fre.srt",
                                          "-t",   "30",      "-map", "0:v",
                                          "-map", "1:a",     "-map", "2:a",
                                          "-map", "3:s",     "-map", "4:s"} +
                              videoCodec +
                              QStringList{"-b:v",
                                          "200k",
                                          "-c:a",
                                          "aac",
                                          "-b:a",
                                          "48k",
                                          "-ac",
                                          "1",
                                          "-c:s",
                                          "srt",
                                          "-metadata:s:a:0",
                                          "language=eng",
                                          "-metadata:s:a:0",
                                          "title=English",
                                          "-metadata:s:a:1",
                                          "language=fre",
                                          "-metadata:s:a:1",
                                          "title=Français",
                                          "-metadata:s:s:0",
                                          "language=eng",
                                          "-metadata:s:s:0",
                                          "title=English",
                                          "-metadata:s:s:1",
                                          "language=fre",
                                          "-metadata:s:s:1",
                                          "title=Français",
                                          "-metadata",
                                          "title=QEV Demo Movie",
                                          "movie.mkv"};
    // A 20 s MP4; +faststart puts the index at the front of the file.
    const QStringList episode = QStringList{"-f", "lavfi", "-i", "smptebars=size=320x180:rate=25",
                                            "-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000",
                                            "-t", "20"} +
                                videoCodec + QStringList{"-b:v",         "150k",      "-c:a",
                                                         "aac",          "-b:a",      "48k",
                                                         "-ac",          "1",         "-metadata:s:a:0",
                                                         "language=eng", "-movflags", "+faststart",
                                                         "episode.mp4"};
    // A 30 s MPEG-TS with a hue-shifted picture and a 392 Hz tone; catchUp's playlist declares
    // this same 30 s length.
    const QStringList archive = QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25,hue=h=140",
                                            "-f", "lavfi", "-i", "sine=frequency=392:sample_rate=48000",
                                            "-t", "30"} +
                                videoCodec + QStringList{"-b:v", "200k", "-c:a", "aac",    "-b:a",      "48k",
                                                         "-ac",  "1",    "-f",   "mpegts", "archive.ts"};
    // The runs go in order and the first failure or abort stops the rest, so "complete" is written
    // only after all four have succeeded.
    for (const QStringList &arguments : {live, movie, episode, archive}) {
        if (!runFfmpeg(arguments, dir, m_abort, error))
            return false;
    }
    return writeText(QDir(dir).filePath("complete"), "ok\n");
}

bool MediaLibrary::loadFrom(const QString &dir, QString &error)
{
    const QDir folder(dir);
    m_movie = readAll(folder.filePath("movie.mkv"));
    m_episode = readAll(folder.filePath("episode.mp4"));
    m_archive = readAll(folder.filePath("archive.ts"));
    const QString index = QString::fromUtf8(readAll(folder.filePath("live/index.m3u8")));
    // Captures each #EXTINF duration and the file name on the following line, in playlist order.
    static const QRegularExpression entry("#EXTINF:([0-9.]+),\\s*\\n([^\\n]+)");
    double total = 0;
    QHash<int, qint64> seen;
    for (auto it = entry.globalMatch(index); it.hasNext();) {
        const auto match = it.next();
        Segment segment;
        segment.data = readAll(folder.filePath("live/" + match.captured(2).trimmed()));
        segment.duration = match.captured(1).toDouble();
        // firstPacket is the running per-PID total before this segment. For example, with 100, 90,
        // 95 and 105 packets on one PID, the four segments start at 0, 100, 190 and 285, and a
        // whole loop is 390.
        segment.firstPacket = seen;
        const auto counts = countPayloadPackets(segment.data);
        for (auto c = counts.begin(); c != counts.end(); ++c)
            seen[c.key()] += c.value();
        total += segment.duration;
        m_segments.append(segment);
    }
    if (m_movie.isEmpty() || m_episode.isEmpty() || m_archive.isEmpty() || m_segments.isEmpty() ||
        total <= 0) {
        error = "the media cache in " + dir + " is incomplete; delete it to make it again";
        return false;
    }
    m_loopPackets = seen;
    // The loop's length in 90 kHz ticks: 10.24 s gives 921600.
    m_loopTicks = qRound64(total * 90000);
    // The average segment length (10.24 s over 4 segments gives 2.56 s); it is used for both the
    // live clock and playlist durations.
    m_segmentDuration = total / m_segments.size();
    return true;
}

// Seconds of loop on air, divided by the segment length and truncated. For example, 6 s after the
// epoch at rate 1 with 2.56 s segments gives sequence 2.
qint64 MediaLibrary::liveSequence() const
{
    std::lock_guard lock(m_mutex);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_epoch).count();
    return qint64((m_liveSecondsAtEpoch + elapsed * m_liveRate) / m_segmentDuration);
}

void MediaLibrary::setLiveRate(double rate)
{
    std::lock_guard lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // The time elapsed at the old rate is folded into the base before the rate changes. For
    // example, 10 s at rate 1 and then rate 60 makes the base 10, and one second later 70
    // loop-seconds are on air, so the sequence never steps back.
    m_liveSecondsAtEpoch += std::chrono::duration<double>(now - m_epoch).count() * m_liveRate;
    m_epoch = now;
    m_liveRate = rate;
}

double MediaLibrary::liveRate() const
{
    std::lock_guard lock(m_mutex);
    return m_liveRate;
}

// Total segment bytes over total segment seconds, the loop's own bitrate whatever the live rate; 0
// when nothing is loaded.
double MediaLibrary::liveBytesPerSecond() const
{
    qint64 bytes = 0;
    double seconds = 0;
    for (const Segment &segment : m_segments) {
        bytes += segment.data.size();
        seconds += segment.duration;
    }
    return seconds > 0 ? double(bytes) / seconds : 0.0;
}

// Sequence n is segment n % count inside loop n / count. For example, with four segments, sequence
// 9 is segment 1 of loop 2: its counters start at firstPacket plus twice the loop counts, and its
// timestamps move on by 2 × 921600 ticks.
QByteArray MediaLibrary::liveSegment(qint64 sequence) const
{
    if (m_segments.isEmpty() || sequence < 0)
        return {};
    const qint64 loop = sequence / m_segments.size();
    const Segment &segment = m_segments.at(int(sequence % m_segments.size()));
    QHash<int, qint64> counters = segment.firstPacket;
    for (auto it = m_loopPackets.begin(); it != m_loopPackets.end(); ++it)
        counters[it.key()] += loop * it.value();
    // Only the copy is shifted, so every loop starts again from the stored, unshifted segment.
    QByteArray data = segment.data;
    shiftPackets(data, (loop * m_loopTicks) % ptsWrap, counters);
    return data;
}
