// XMLTV guide speed: a generated gzip guide (1 000 channels × 7 days × 48 programmes by default)
// read and stored by Xmltv::Reader + Xmltv::Store from the file, beside a baseline over the same
// file in the same run (inflate with zlib and memchr for '<'); the peak memory the store adds;
// and the time of one channel's ten-programme lookup.
//   bench_xmltv [--channels N] [--days N] [--runs N] [--keep DIR] [--guide FILE]
// (--guide: a guide made before with --keep, of the same size, for profiling the read alone.)
// Prints figures and ratios; never fails on speed.
#include "repositories/content/xmltv_guide.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int programmesPerDay = 48;
constexpr qsizetype piece = 1 << 20;

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const char *key)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Sets the peak back to the present size, so the next peak is of what follows.
bool resetPeak()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

QByteArray stamp(qint64 seconds)
{
    // Local offsets as real guides carry them: +0100 for every programme.
    return QDateTime::fromSecsSinceEpoch(seconds + 3600, Qt::UTC).toString(u"yyyyMMddHHmmss"_s).toLatin1() +
           " +0100";
}

// Writes the guide gzip-compressed, a programme at a time; returns the XML size.
qint64 writeGuide(const QString &path, int channels, int days, qint64 from)
{
    gzFile out = gzopen(QFile::encodeName(path).constData(), "wb6");
    if (!out)
        return -1;
    gzbuffer(out, 1 << 18);
    qint64 size = 0;
    const auto put = [&](const QByteArray &text) {
        gzwrite(out, text.constData(), unsigned(text.size()));
        size += text.size();
    };
    static const char *words[] = {"Morning", "News",  "Report", "Match",   "Film",   "Kids", "Music",
                                  "Talk",    "World", "Night",  "Weather", "Garden", "Quiz", "Travel"};
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
        "<tv generator-info-name=\"bench\">\n");
    for (int c = 0; c < channels; ++c) {
        const QByteArray id = "channel" + QByteArray::number(c) + ".bench";
        put("  <channel id=\"" + id + "\">\n    <display-name lang=\"en\">Channel " + QByteArray::number(c) +
            " HD</display-name>\n    <icon src=\"http://logos.example/" + QByteArray::number(c) +
            ".png\"/>\n  </channel>\n");
    }
    QByteArray line;
    for (int c = 0; c < channels; ++c) {
        const QByteArray id = "channel" + QByteArray::number(c) + ".bench";
        for (int p = 0; p < days * programmesPerDay; ++p) {
            const qint64 start = from + qint64(p) * 1800;
            const char *a = words[(c + p) % 14];
            const char *b = words[(c * 7 + p * 3) % 14];
            line = "  <programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + 1800) +
                   "\" channel=\"" + id + "\">\n    <title lang=\"en\">" + a + ' ' + b + " &amp; Co " +
                   QByteArray::number(p) + "</title>\n    <desc lang=\"en\">The " + a + " of " + b +
                   ": an episode about what happens when nobody looks, with guests, music and the "
                   "weather at the end.</desc>\n    <category lang=\"en\">" +
                   b + "</category>\n  </programme>\n";
            put(line);
        }
    }
    put("</tv>\n");
    gzclose(out);
    return size;
}

// The file in pieces of `piece` bytes.
Xmltv::Store::Source fileSource(QFile &file)
{
    return [&file] { return file.read(piece); };
}

template <typename Work> double bestMs(int runs, Work work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int channels = 1000;
    int days = 7;
    int runs = 1;
    QString keep;
    QString given;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == "--channels"_L1)
            channels = args.at(i + 1).toInt();
        else if (args.at(i) == "--days"_L1)
            days = args.at(i + 1).toInt();
        else if (args.at(i) == "--runs"_L1)
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == "--keep"_L1)
            keep = args.at(i + 1);
        else if (args.at(i) == "--guide"_L1)
            given = args.at(i + 1);
    }
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);
    const QString guidePath = given.isEmpty() ? QDir(folder).filePath(u"guide.xml.gz"_s) : given;
    const QString storePath = QDir(folder).filePath(u"guide.sqlite"_s);

    // The guide runs from three days back, so "now" falls inside it.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 from = (now - 3 * 86400) / 1800 * 1800;
    QElapsedTimer made;
    made.start();
    const qint64 xmlSize = given.isEmpty() ? writeGuide(guidePath, channels, days, from) : 0;
    if (xmlSize < 0) {
        std::fputs("bench_xmltv: cannot write the guide\n", stderr);
        return 1;
    }
    const qint64 programmes = qint64(channels) * days * programmesPerDay;
    std::printf("guide: %d channels, %lld programmes, %.1f MB XML, %.1f MB gzip (made in %.1f s)\n", channels,
                static_cast<long long>(programmes), xmlSize / 1e6, QFileInfo(guidePath).size() / 1e6,
                made.nsecsElapsed() / 1e9);

    // Baseline: inflate the file in the same pieces and find every '<'.
    qint64 marks = 0;
    const double baselineMs = bestMs(runs, [&] {
        QFile file(guidePath);
        file.open(QIODevice::ReadOnly);
        z_stream zip{};
        inflateInit2(&zip, 16 + MAX_WBITS);
        std::vector<char> out(64 * 1024);
        marks = 0;
        for (QByteArray in = file.read(piece); !in.isEmpty(); in = file.read(piece)) {
            zip.next_in = reinterpret_cast<Bytef *>(in.data());
            zip.avail_in = uInt(in.size());
            while (zip.avail_in > 0) {
                zip.next_out = reinterpret_cast<Bytef *>(out.data());
                zip.avail_out = uInt(out.size());
                const int status = inflate(&zip, Z_NO_FLUSH);
                const char *p = out.data();
                const char *end = out.data() + (out.size() - zip.avail_out);
                while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)))))
                    ++marks, ++p;
                if (status == Z_STREAM_END || status < 0)
                    break;
            }
        }
        inflateEnd(&zip);
    });

    // Reader + Store from the file, into a fresh database each run.
    const qint64 rssBefore = statusKb("VmRSS");
    const bool peakReset = resetPeak();
    bool stored = false;
    const double storeMs = bestMs(runs, [&] {
        QFile::remove(storePath);
        QFile::remove(storePath + u"-wal"_s);
        QFile::remove(storePath + u"-shm"_s);
        Xmltv::Store store(storePath);
        QFile file(guidePath);
        file.open(QIODevice::ReadOnly);
        stored = store.replace(u"bench"_s, fileSource(file));
        if (!stored)
            std::fprintf(stderr, "bench_xmltv: %s\n", qPrintable(store.errorString()));
    });
    const qint64 peak = statusKb("VmHWM");
    std::printf("baseline (inflate + memchr '<', %lld marks): %.0f ms\n", static_cast<long long>(marks),
                baselineMs);
    std::printf("Reader + Store (parse and store): %.0f ms, %.0f programmes/s, %s\n", storeMs,
                programmes / (storeMs / 1000), stored ? "stored" : "FAILED");
    std::printf("ratio: %.2fx the baseline (target <= 4x)\n", storeMs / baselineMs);
    std::printf("peak memory growth: %.1f MB%s (target <= 64 MB); database %.1f MB\n",
                (peak - rssBefore) / 1024.0, peakReset ? "" : " (peak not reset: since start)",
                QFileInfo(storePath).size() / 1e6);

    // Lookups: a channel's ten programmes from the one on air, for channels spread over the guide.
    Xmltv::Store store(storePath);
    const int lookups = 200;
    double worstMs = 0;
    double totalMs = 0;
    int found = 0;
    for (int i = 0; i < lookups; ++i) {
        const int c = int((qint64(i) * 7919) % channels);
        QElapsedTimer timer;
        timer.start();
        const auto window = store.window(u"bench"_s, u"channel%1.bench"_s.arg(c), QString(), now);
        const double ms = timer.nsecsElapsed() / 1e6;
        found += window && window->programs.size() == 10 && window->currentProgram;
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
    }
    // And by display name, when the tvg-id does not match.
    QElapsedTimer byName;
    byName.start();
    const auto named = store.window(u"bench"_s, u"unknown"_s, u"channel 500 hd"_s, now);
    const double byNameMs = byName.nsecsElapsed() / 1e6;
    std::printf(
        "window lookup (by id, %d channels): mean %.3f ms, worst %.3f ms, %d/%d whole (target <= 1 ms)\n",
        lookups, totalMs / lookups, worstMs, found, lookups);
    std::printf("window lookup by display name: %.3f ms (%s)\n", byNameMs, named ? "found" : "none");
    return stored ? 0 : 1;
}
