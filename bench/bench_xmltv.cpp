// XMLTV guide speed: a generated gzip guide (1 000 channels × 7 days × 48 programmes by default)
// read and stored by Xmltv::Reader + Xmltv::Store from the file, beside a baseline over the same
// file in the same run (inflate with zlib and memchr for '<'); the peak memory the store adds;
// and the time of one channel's ten-programme lookup.
//   bench_xmltv [--channels N] [--days N] [--runs N] [--keep DIR] [--guide FILE]
// (--guide: a guide made before with --keep, of the same size, for profiling the read alone.)
// Prints figures and ratios; never fails on speed.
#include "bench_guide.h"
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
#include <ctime>
#include <iterator>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using namespace BenchGuide;

constexpr qsizetype piece = 1 << 20;

// The file in pieces of `piece` bytes.
Xmltv::Store::Source fileSource(QFile &file)
{
    return [&file] { return file.read(piece); };
}

// The best of `runs`: wall time, and this thread's processor time (less shaken by other
// programs on a shared machine).
struct Timing
{
    double wallMs{std::numeric_limits<double>::max()};
    double cpuMs{std::numeric_limits<double>::max()};
};

template <typename Work> Timing best(int runs, Work work)
{
    Timing out;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuMs();
        work();
        out.cpuMs = std::min(out.cpuMs, cpuMs() - cpu);
        out.wallMs = std::min(out.wallMs, timer.nsecsElapsed() / 1e6);
    }
    return out;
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
    QList<QByteArray> ids;
    for (int c = 0; c < channels; ++c)
        ids << "channel" + QByteArray::number(c) + ".bench";
    const qint64 xmlSize = given.isEmpty() ? writeGuide(guidePath, ids, days, from) : 0;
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
    const Timing baseline = best(runs, [&] {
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

    // The reader alone, handing programmes to nobody.
    qint64 read = 0;
    const Timing reading = best(runs, [&] {
        QFile file(guidePath);
        file.open(QIODevice::ReadOnly);
        Xmltv::Reader reader;
        read = 0;
        reader.onProgrammeBytes = [&](const Xmltv::ProgrammeBytes &) { ++read; };
        for (QByteArray in = file.read(piece); !in.isEmpty(); in = file.read(piece))
            reader.feed(in);
        if (!reader.finish())
            read = -1;
    });

    // Reader + Store from the file, into a fresh database each run.
    const qint64 rssBefore = statusKb("VmRSS");
    const bool peakReset = resetPeak();
    bool stored = false;
    const Timing storing = best(runs, [&] {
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
    std::printf("baseline (inflate + memchr '<', %lld marks): %.0f ms (processor %.0f ms)\n",
                static_cast<long long>(marks), baseline.wallMs, baseline.cpuMs);
    std::printf("Reader alone (%lld programmes): %.0f ms (processor %.0f ms), %.2fx the baseline\n",
                static_cast<long long>(read), reading.wallMs, reading.cpuMs, reading.cpuMs / baseline.cpuMs);
    std::printf("Reader + Store (parse and store): %.0f ms (processor %.0f ms), %.0f programmes/s, %s\n",
                storing.wallMs, storing.cpuMs, programmes / (storing.wallMs / 1000),
                stored ? "stored" : "FAILED");
    std::printf("ratio: %.2fx the baseline in processor time, %.2fx in wall time (target <= 4x)\n",
                storing.cpuMs / baseline.cpuMs, storing.wallMs / baseline.wallMs);
    std::printf("peak memory growth: %.1f MB%s (target <= 64 MB); database %.1f MB\n",
                (peak - rssBefore) / 1024.0, peakReset ? "" : " (peak not reset: since start)",
                QFileInfo(storePath).size() / 1e6);

    // Lookups: a channel's ten programmes from the one on air, for channels spread over the guide.
    Xmltv::Store store(storePath);
    const int lookups = 200;
    double worstMs = 0;
    double totalMs = 0;
    double firstMs = 0;
    std::vector<double> times;
    int found = 0;
    for (int i = 0; i <= lookups; ++i) {
        const int c = int((qint64(i) * 7919) % channels);
        QElapsedTimer timer;
        timer.start();
        const auto window = store.window(u"bench"_s, u"channel%1.bench"_s.arg(c), QString(), now);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (i == 0) { // the first reads the schema and warms the file's pages
            firstMs = ms;
            continue;
        }
        found += window && window->programs.size() == 10 && window->currentProgram;
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        times.push_back(ms);
    }
    // And by display name, when the tvg-id does not match.
    QElapsedTimer byName;
    byName.start();
    const auto named = store.window(u"bench"_s, u"unknown"_s, u"channel 500 hd"_s, now);
    const double byNameMs = byName.nsecsElapsed() / 1e6;
    std::sort(times.begin(), times.end());
    std::printf("window lookup (by id, %d channels): mean %.3f ms, median %.3f ms, 95th percentile %.3f ms, "
                "worst %.3f ms, %d/%d whole (target <= 1 ms); the first %.1f ms\n",
                lookups, totalMs / lookups, times[times.size() / 2], times[times.size() * 95 / 100], worstMs,
                found, lookups, firstMs);
    std::printf("window lookup by display name: %.3f ms (%s)\n", byNameMs, named ? "found" : "none");
    // Title searches through the full-text index: one word, a word begun, two words.
    for (const QString &text : {u"garden"_s, u"mou"_s, u"morning news"_s, u"m"_s}) {
        QElapsedTimer searched;
        searched.start();
        const qsizetype hits = store.search(u"bench"_s, text, now, 50).size();
        std::printf("title search \"%s\": %.2f ms, %lld programmes\n", qPrintable(text),
                    searched.nsecsElapsed() / 1e6, qlonglong(hits));
    }
    return stored ? 0 : 1;
}
