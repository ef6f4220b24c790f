// Reading a large "get_vod_streams" reply: bytes to movie records, beside simdjson's bare DOM
// parse of the same bytes. Prints figures and the ratio; never fails on speed.
#include "bench_catalogue.h"
#include "repositories/content/xtream_client.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int movieCount = 100000;
constexpr int rounds = 7;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    std::vector<double> baseline, records, copied;
    size_t checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        {
            simdjson::dom::parser parser;
            simdjson::dom::element root;
            if (parser.parse(reinterpret_cast<const uint8_t *>(body.constData()), size_t(body.size()), false)
                    .get(root)) {
                std::fprintf(stderr, "baseline parse failed\n");
                return 1;
            }
            baseline.push_back(timer.nsecsElapsed() / 1e6);
            checksum += root.get_array().size();
        }

        timer.restart();
        {
            const auto parsed = XtreamClient::parseContents(body, ContentsType::movie, marks);
            records.push_back(timer.nsecsElapsed() / 1e6); // freeing the list is not part of reading it
            if (!parsed.ok || parsed.items.size() != movieCount) {
                std::fprintf(stderr, "record build failed\n");
                return 1;
            }
            checksum += size_t(parsed.items.size());
        }

        timer.restart();
        {
            const auto parsed = XtreamClient::parseContents(unpadded, ContentsType::movie, marks);
            copied.push_back(timer.nsecsElapsed() / 1e6);
            checksum += size_t(parsed.items.size());
        }
    }

    const double base = median(baseline);
    const double ours = median(records);
    std::printf("simdjson DOM parse (baseline): %8.1f ms (median of %d)\n", base, rounds);
    std::printf("bytes -> ContentModel list:    %8.1f ms (median of %d)\n", ours, rounds);
    const double withCopy = median(copied);
    std::printf("same, from an unpadded reply:  %8.1f ms (median of %d)\n", withCopy, rounds);
    std::printf("ratio: %.2fx (target <= 2x); unpadded %.2fx   [checksum %zu]\n", ours / base,
                withCopy / base, checksum);
    return 0;
}
