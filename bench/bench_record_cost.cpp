// What a catalogue record costs in memory: the heap the player's list readers keep per movie,
// series and channel of the provider's catalogue (the same lists it serves), beside the reply
// bytes per item, and per channel of a 400k-channel M3U list (records that read their texts
// from the shared list text, which is counted apart). Heap in use is read from the allocator
// (mallinfo2), so the text buffers of Qt's containers count too. Prints figures; never fails.
//   bench_record_cost [COUNT]   (default 100000)
#include "bench_catalogue.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/xtream_client.h"
#include "repositories/content/xtream_lists.h"

#include "../tools/provider/catalogue.h"

#include <QCoreApplication>

#include <malloc.h>

#include <cstdio>

namespace {

qint64 heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}

// Heap kept by `read` (its result held until `keep` returns), per item.
template <typename Read> double keptPerItem(int count, Read read)
{
    const qint64 before = heapInUse();
    auto kept = read();
    const qint64 after = heapInUse();
    if (kept.items.size() != count)
        std::fprintf(stderr, "read %lld items of %d\n", qlonglong(kept.items.size()), count);
    return double(after - before) / count;
}

} // namespace

int main(int argc, char **argv)
{
    // One allocation arena: the allocator's figures cover the main arena only, and the readers
    // may work on pool threads.
    mallopt(M_ARENA_MAX, 1);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 100000;
    const Catalogue catalogue(count, count, count, QStringLiteral("http://127.0.0.1:9"));
    const XtreamClient::ListReaders &readers = XtreamClient::listReaders();
    const XtreamClient::HistoryMarks marks;

    std::printf("record cost, %d items of each kind (heap kept by the records, bytes per item)\n", count);
    const auto row = [&](const char *what, const QByteArray &reply, double perItem) {
        std::printf("%-22s %7.0f B per record   reply %6.0f B per item   %.2fx the reply\n", what, perItem,
                    double(reply.size()) / count, perItem * count / double(reply.size()));
    };
    {
        const QByteArray reply = catalogue.vodStreams();
        row("movie (Xtream)", reply,
            keptPerItem(count, [&] { return readers.contents(reply, ContentsType::movie, marks); }));
    }
    {
        const QByteArray reply = catalogue.seriesList();
        row("series (Xtream)", reply,
            keptPerItem(count, [&] { return readers.contents(reply, ContentsType::series, marks); }));
    }
    {
        const QByteArray reply = catalogue.liveStreams();
        row("channel (Xtream)", reply, keptPerItem(count, [&] { return readers.channels(reply, marks); }));
    }
    {
        const int channels = 4 * count;
        const QByteArray text = makeChannelPlaylist(channels);
        const qint64 before = heapInUse();
        M3uCatalogue parsed = parseM3uText(text, M3uHistory{});
        const qint64 after = heapInUse();
        std::printf("%-22s %7.0f B per record   list %7.0f B per item   %.2fx the list (the list text kept "
                    "beside them)\n",
                    "channel (M3U, 4x)", double(after - before) / channels, double(text.size()) / channels,
                    double(after - before) / double(text.size()));
        if (parsed.channels.size() != channels)
            std::fprintf(stderr, "read %lld channels of %d\n", qlonglong(parsed.channels.size()), channels);
    }
    return 0;
}
