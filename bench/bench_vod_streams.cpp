// Reading a large "get_vod_streams" reply: bytes to movie records, beside simdjson's bare DOM
// parse of the same bytes. The readers the player picks are timed, and the portable ones beside
// them where the two differ. Each is timed by the clock and by the processor time of the thread,
// which a busy shared machine disturbs less. Prints figures and the ratios; never fails on speed.
#include "bench_catalogue.h"
#include "repositories/content/xtream_client.h"
#include "repositories/content/xtream_lists.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int movieCount = 100000;
constexpr int rounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The clock and processor times of one kind of work over the rounds.
struct Times
{
    std::vector<double> wall, cpu;

    template <typename Work> void time(Work work)
    {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadMilliseconds();
        work();
        cpu.push_back(threadMilliseconds() - cpuStart);
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
};

void print(const char *what, const Times &times, const Times *base)
{
    std::printf("%-31s %8.1f ms, processor %8.1f ms (medians of %d)", what, median(times.wall),
                median(times.cpu), rounds);
    if (base)
        std::printf("  ratio %.2fx, processor %.2fx", median(times.wall) / median(base->wall),
                    median(times.cpu) / median(base->cpu));
    std::printf("\n");
}

} // namespace

int main()
{
    const QByteArray body = makeVodReply(movieCount);
    std::printf("get_vod_streams reply: %d movies, %.1f MB\n", movieCount, body.size() / 1e6);

    XtreamClient::HistoryMarks marks;
    for (int i = 0; i < 200; ++i) {
        marks.liked.insert(QString::number(100000 + i * 37));
        marks.watched.insert(QString::number(100000 + i * 53));
        marks.progress.insert(QString::number(100000 + i * 71), 0.5);
    }

    // A reply as the network hands it over, without spare capacity: the reader copies it once.
    const QByteArray unpadded(body.constData(), body.size());
    const XtreamClient::ListReaders &picked = XtreamClient::listReaders();
    const XtreamClient::ListReaders &portable = XtreamClient::baselineListReaders();
    const bool twoReaders = &picked != &portable;
    std::printf("readers: %s (simdjson active implementation: %s)\n", twoReaders ? "AVX2" : "portable",
                simdjson::get_active_implementation()->name().c_str());
    Times baseline, records, copied, portableRecords;
    size_t checksum = 0;
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        {
            simdjson::dom::parser parser;
            simdjson::dom::element root;
            baseline.time([&] {
                failed |= parser
                              .parse(reinterpret_cast<const uint8_t *>(body.constData()), size_t(body.size()),
                                     false)
                              .get(root) != simdjson::SUCCESS;
            });
            checksum += failed ? 0 : root.get_array().size();
        }
        // Freeing a list is not part of reading it.
        const auto read = [&](Times &times, const XtreamClient::ListReaders &readers,
                              const QByteArray &reply) {
            XtreamClient::Parsed<ContentList> parsed;
            times.time([&] { parsed = readers.contents(reply, ContentsType::movie, marks); });
            failed |= !parsed.ok || parsed.items.size() != movieCount;
            checksum += size_t(parsed.items.size());
        };
        read(records, picked, body);
        read(copied, picked, unpadded);
        if (twoReaders)
            read(portableRecords, portable, body);
        if (failed) {
            std::fprintf(stderr, "a read failed\n");
            return 1;
        }
    }

    print("simdjson DOM parse (baseline):", baseline, nullptr);
    print("bytes -> ContentModel list:", records, &baseline);
    print("same, from an unpadded reply:", copied, &baseline);
    if (twoReaders)
        print("portable readers:", portableRecords, &baseline);
    std::printf("ratio: %.2fx, processor time %.2fx (target <= 1.5x)   [checksum %zu]\n",
                median(records.wall) / median(baseline.wall), median(records.cpu) / median(baseline.cpu),
                checksum);
    return 0;
}
