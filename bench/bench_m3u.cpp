// M3U parse speed: parseM3uText (text to the six lists) against a bare memchr line count over
// the same bytes, and against the npm package iptv-playlist-parser when its time is given.
//   bench_m3u FILE [--node-ms MS] [--runs N] [--parts N]
// Prints figures and ratios; never fails on speed.
#include "repositories/content/m3u_parser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

qint64 lineCount(QByteArrayView text)
{
    qint64 lines = 0;
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const void *hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!hit)
            break;
        ++lines;
        p = static_cast<const char *>(hit) + 1;
    }
    return lines;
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
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: bench_m3u FILE [--node-ms MS] [--runs N] [--parts N]\n", stderr);
        return 2;
    }
    double nodeMs = 0;
    int runs = 5;
    int parts = 0; // the player's choice by size
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--node-ms"))
            nodeMs = args.at(i + 1).toDouble();
        else if (args.at(i) == QLatin1String("--runs"))
            runs = std::max(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--parts"))
            parts = std::max(0, args.at(i + 1).toInt());
    }

    QFile file(args.at(1));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(args.at(1)));
        return 2;
    }
    const QByteArray text = file.readAll();

    qint64 lines = 0;
    const double countMs = bestMs(runs, [&] { lines = lineCount(text); });
    qint64 entries = 0;
    qint64 records = 0;
    // The lists are freed outside the timed part.
    std::optional<M3uCatalogue> catalogue;
    // The first run also pays for the fresh memory it touches; later runs reuse freed memory,
    // as node's warm runs do.
    double parseMs = std::numeric_limits<double>::max();
    double firstMs = 0;
    for (int i = 0; i < runs; ++i) {
        catalogue.reset();
        QElapsedTimer timer;
        timer.start();
        catalogue.emplace(parseM3uText(text, M3uHistory{}, {}, parts));
        const double ms = timer.nsecsElapsed() / 1e6;
        if (i == 0)
            firstMs = ms;
        parseMs = std::min(parseMs, ms);
    }
    entries = catalogue->entryCount;
    records = catalogue->movies.size() + catalogue->channels.size();
    for (const ContentPtr &series : catalogue->series)
        records += series->episods.size();

    std::printf("file                     %s (%.1f MB, %lld lines, %lld entries, %lld records)\n",
                qPrintable(args.at(1)), text.size() / 1e6, static_cast<long long>(lines),
                static_cast<long long>(entries), static_cast<long long>(records));
    std::printf("memchr line count        %9.1f ms\n", countMs);
    std::printf("parseM3uText, first run  %9.1f ms\n", firstMs);
    std::printf("parseM3uText             %9.1f ms   %.1fx the line count (target <= 3x)\n", parseMs,
                parseMs / countMs);
    if (nodeMs > 0)
        std::printf("iptv-playlist-parser     %9.1f ms   parseM3uText is %.1fx faster (target >= 20x)\n",
                    nodeMs, nodeMs / parseMs);
    return 0;
}
