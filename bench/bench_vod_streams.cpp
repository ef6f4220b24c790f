// Reading a large "get_vod_streams" reply: bytes to movie records, beside simdjson's bare DOM
// parse of the same bytes. Prints figures and the ratio; never fails on speed.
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

// A reply shaped like a real server's: every movie with the usual dozen fields.
QByteArray makeReply()
{
    QRandomGenerator random(20240501);
    static const char *containers[] = {"mkv", "mp4", "avi", "mp4"};
    QByteArray body;
    body.reserve(movieCount * 340 + 64);
    body.append('[');
    for (int i = 0; i < movieCount; ++i) {
        if (i)
            body.append(',');
        const int id = 100000 + i;
        const double rating = random.bounded(100) / 10.0;
        body.append(
            QByteArray(R"({"num":)") + QByteArray::number(i + 1) + R"(,"name":"Movie number )" +
            QByteArray::number(id) +
            R"( (2019) [Director's Cut] \u00e9dition","stream_type":"movie","stream_id":)" +
            QByteArray::number(id) + R"(,"stream_icon":"http:\/\/images.example.net\/posters\/w600\/)" +
            QByteArray::number(id * 7919, 16) + R"(.jpg","rating":")" + QByteArray::number(rating, 'f', 1) +
            R"(","rating_5based":)" + QByteArray::number(rating / 2, 'f', 2) + R"(,"added":")" +
            QByteArray::number(1600000000 + i * 37) + R"(","is_adult":"0","category_id":")" +
            QByteArray::number(1 + random.bounded(80)) + R"(","container_extension":")" +
            containers[random.bounded(4)] + R"(","custom_sid":"","direct_source":"","trailer":""})");
    }
    body.append(']');
    body.reserve(body.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    return body;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    const QByteArray body = makeReply();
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
