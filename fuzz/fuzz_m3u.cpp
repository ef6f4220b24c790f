// The playlist parser on arbitrary text. Whatever the text, the parse cut into 1 to 8 parts
// must give exactly what one pass gives (records, categories, series runs, skips and history
// marks), and every scanner must read the entries alike.
#include "fuzz_check.h"

#include "repositories/content/m3u_catchup.h"
#include "repositories/content/m3u_headers.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/m3u_scan.h"
#include "repositories/content/xmltv_guide.h"

#include <QStringList>

#include <vector>

namespace {

// Two marks side by side, "L" or "-" for liked and then "W" or "-" for watched, so a record liked
// but not watched shows "L-".
QString flags(bool liked, bool watched)
{
    return QString::fromLatin1(liked ? "L" : "-") + QString::fromLatin1(watched ? "W" : "-");
}

// The request headers a record's entry names, read from the text as the player reads them.
template <typename Record> QString headersOf(const Record &record)
{
    const M3uEntry *entry = record.entry();
    // Any parsed record without an entry aborts the run, as every record the parse makes is
    // expected to point at its entry.
    FUZZ_REQUIRE(entry, "a parsed record reads from its entry");
    const StreamHeaders headers = entry->streamHeaders();
    // Headers are listed as "name: value" joined by ';' in the order the entry gives them, so two
    // parses must agree on the order as well as on the values.
    QStringList out;
    for (const auto &[name, value] : headers.headers())
        out << name + QLatin1String(": ") + value;
    return out.join(QLatin1Char(';'));
}

// What the player reads from a channel's #EXTINF line when asked: its guide id, its catch-up
// and the archive address of an hour. The quick archive decision must agree with the full one.
QString catchUpOf(const ChannelModel &channel, const M3uCatchUp::Info &defaults)
{
    const M3uEntry &entry = *channel.entry();
    // The channel's own attributes are read against the defaults from the playlist header, so a
    // channel without catch-up attributes can still inherit an archive.
    const M3uCatchUp::Info info = M3uCatchUp::of(entry, defaults);
    FUZZ_REQUIRE(M3uCatchUp::archived(entry, defaults) == M3uCatchUp::canPlay(info, entry.address()),
                 "the quick archive decision equals the full one");
    // The flag the parse stored on the channel must match a fresh reading of the same entry with
    // the same defaults.
    FUZZ_REQUIRE(channel.tvArchived == M3uCatchUp::archived(entry, defaults),
                 "the parse marks the archive as the entry reads it");
    // The archive address is asked with the same fixed numbers on every call, so a difference
    // between one pass and the parts shows up as a differing line.
    return QStringList{entry.attribute("tvg-id"), QString::number(int(info.mode)), info.source,
                       QString::number(info.days),
                       M3uCatchUp::address(info, entry.address(), 7200, 10800, 14400)}
        .join(QLatin1Char('~'));
}

// Every field of every record, one line each, so that two catalogues compare line by line.
QStringList describe(const M3uCatalogue &catalogue, const M3uCatchUp::Info &defaults)
{
    QStringList out;
    // The first line carries both counts, so a parse in parts that loads or counts entries
    // differently fails even when every record matches.
    out << QStringLiteral("loaded %1 entries %2").arg(catalogue.loaded).arg(catalogue.entryCount);
    for (const M3uSkip &skip : catalogue.skipped)
        out << QStringLiteral("skip %1 %2").arg(skip.index).arg(int(skip.reason));
    // Each category becomes "kind id|title", with the kind keeping movie, series and channel
    // categories apart.
    const auto categories = [&](const char *kind, const CategoryList &list) {
        for (const CategoryModel &category : list)
            out << QString::fromLatin1(kind) + QLatin1Char(' ') + category.id + QLatin1Char('|') +
                       category.title;
    };
    categories("movie category", catalogue.movieCategories);
    categories("series category", catalogue.seriesCategories);
    categories("channel category", catalogue.channelCategories);
    // Records are written in catalogue order, so a parse in parts that keeps the same records in
    // another order also fails.
    for (const ContentPtr &movie : catalogue.movies)
        out << QStringList{QStringLiteral("movie"), movie->id(),
                           movie->categoryId(),     movie->title(),
                           movie->icon(),           movie->m3uUrl(),
                           movie->extension(),      movie->rating(),
                           movie->added(),          flags(movie->liked, movie->watched),
                           headersOf(*movie)}
                   .join(QLatin1Char('|'));
    for (const ChannelPtr &channel : catalogue.channels)
        out << QStringList{QStringLiteral("channel"),
                           channel->id(),
                           channel->categoryId(),
                           channel->title(),
                           channel->icon(),
                           channel->m3uUrl(),
                           channel->number(),
                           channel->extension(),
                           flags(channel->liked, channel->watched),
                           headersOf(*channel),
                           catchUpOf(*channel, defaults)}
                   .join(QLatin1Char('|'));
    // Each series line is followed by its seasons and episodes, so an episode that lands under
    // another series gives a different line.
    for (const ContentPtr &series : catalogue.series) {
        out << QStringList{QStringLiteral("series"), series->id(),   series->categoryId(),
                           series->title(),          series->icon(), flags(series->liked, series->watched)}
                   .join(QLatin1Char('|'));
        for (const SeasonModel &season : series->seasons)
            out << QStringLiteral("season ") + season.number + QLatin1Char('|') + season.title;
        for (const EpisodPtr &episod : series->episods)
            out << QStringList{QStringLiteral("episod"),
                               episod->id(),
                               episod->seriesId(),
                               episod->title(),
                               episod->icon(),
                               episod->season(),
                               episod->extension(),
                               episod->m3uUrl(),
                               flags(episod->liked, episod->watched),
                               headersOf(*episod)}
                       .join(QLatin1Char('|'));
    }
    return out;
}

void requireSame(const QStringList &whole, const QStringList &cut, int parts)
{
    // Only the lines both lists share are compared here. When one list merely ends early, nothing
    // is printed until the full dump below.
    for (qsizetype i = 0; i < std::min(whole.size(), cut.size()); ++i) {
        if (whole[i] != cut[i]) {
            std::fprintf(stderr, "in %d parts, line %lld differs:\n  one pass: %s\n  in parts: %s\n", parts,
                         static_cast<long long>(i), qPrintable(whole[i]), qPrintable(cut[i]));
            break;
        }
    }
    if (whole != cut) {
        const auto shown = [](const QStringList &lines) {
            // NUL characters become '0' because fprintf's %s stops at the first NUL and would hide
            // the rest of the line.
            return lines.join(u"\n  ").replace(QChar(0), QLatin1Char('0')).toUtf8();
        };
        std::fprintf(stderr, "one pass:\n  %s\nin parts:\n  %s\n", shown(whole).constData(),
                     shown(cut).constData());
    }
    // Aborts only after both dumps are written, so the failing input comes with a readable
    // difference.
    FUZZ_REQUIRE(whole == cut, "the parse in parts equals the parse in one part");
}

// Marks on every other record of a first pass, so that the marking is compared as well.
M3uHistory historyFor(const M3uCatalogue &catalogue)
{
    // Movies at even positions are marked watched and channels at odd positions favourite. Series
    // at even positions are favourites, and episodes starting at the series' own parity are marked
    // watched: series 1 marks its episodes 1, 3, 5 under keys "seriesId-episodeId".
    M3uHistory history;
    for (qsizetype i = 0; i < catalogue.movies.size(); i += 2)
        history.watchedMovies.insert(catalogue.movies[i]->id());
    for (qsizetype i = 1; i < catalogue.channels.size(); i += 2)
        history.favoriteChannels.insert(catalogue.channels[i]->id());
    for (qsizetype i = 0; i < catalogue.series.size(); ++i) {
        const ContentModel &series = *catalogue.series[i];
        if (i % 2 == 0)
            history.favoriteSeries.insert(series.id());
        for (qsizetype e = i % 2; e < series.episods.size(); e += 2)
            history.watchedEpisods.insert(series.id() + QLatin1Char('-') + series.episods[e]->id());
    }
    return history;
}

void requireScannersAgree(const char *text, size_t size)
{
    // The AVX2 scanner may be absent. The comparison is skipped when it is, on processors without
    // AVX2, and on other architectures.
    const M3uEntryScanner avx2 = m3uAvx2Scanner();
#if defined(__x86_64__) || defined(__i386__)
    if (!avx2 || !__builtin_cpu_supports("avx2"))
        return;
#else
    return;
#endif
    const char *end = text + size;
    // Both scanners start at the same first entry mark. Each call fills at most 16 entries and
    // reports where the next call must start.
    const char *baselineNext = m3uNextEntryMark(text, end);
    const char *wideNext = baselineNext;
    M3uScannedEntry baseline[16];
    M3uScannedEntry wide[16];
    while (baselineNext < end) {
        const size_t count = m3uScanEntriesBaseline(text, baselineNext, end, baseline, 16, &baselineNext);
        // Count and resume point must match on every batch, so the scanners stay in step until the
        // baseline reaches the end.
        FUZZ_REQUIRE(avx2(text, wideNext, end, wide, 16, &wideNext) == count,
                     "scanners find as many entries");
        FUZZ_REQUIRE(wideNext == baselineNext, "scanners stop at the same place");
        for (size_t i = 0; i < count; ++i) {
            const M3uScannedEntry &a = baseline[i];
            const M3uScannedEntry &b = wide[i];
            // Both scanners read the same buffer, so line, address and value pointers must be
            // equal, not just point at equal text.
            bool same = a.line == b.line && a.lineEnd == b.lineEnd && a.address == b.address &&
                        a.addressSize == b.addressSize && a.flags == b.flags;
            for (int v = 0; v < M3uScannedEntry::valueCount; ++v)
                same = same && a.value[v] == b.value[v] && a.valueSize[v] == b.valueSize[v];
            FUZZ_REQUIRE(same, "scanners read an entry alike");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    // The first byte picks 1 to 8 parts: a byte of 13 gives 1 + 13 % 8 = 6 parts.
    const int parts = 1 + input.byte() % 8;
    // The fuzzer's own buffer, exactly as long as the text: a read past its end is caught.
    const QByteArray text = QByteArray::fromRawData(input.rest(), qsizetype(input.restSize()));

    // The raw scanners are checked before any parse, on the same bytes the parser will see.
    requireScannersAgree(text.constData(), size_t(text.size()));
    // The header's readers (the sanitizers check their reads).
    const M3uCatchUp::Info defaults = M3uCatchUp::headerDefaults(text);
    Xmltv::guideAddresses(text);
    // A first pass finds the ids the history marks; then one pass and the parts, both marked.
    const M3uHistory history = historyFor(parseM3uText(text, {}, {}, 1));
    const QStringList whole = describe(parseM3uText(text, history, {}, 1), defaults);
    // With one part only the single pass runs and nothing is compared.
    if (parts > 1)
        requireSame(whole, describe(parseM3uText(text, history, {}, parts), defaults), parts);
    return 0;
}
