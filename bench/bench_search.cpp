// The one search on a large catalogue: 400k channels, 100k movies, 100k series and a guide of
// 336k programmes (1 000 channels × 7 days, the generator of bench_xmltv). A one-, three- and
// eight-letter query are each typed a key at a time, 150 ms apart as a person types, and once
// whole into an empty field; printed: the time from the last key to its results, and the
// interface thread's processor time per key (the search itself runs on other threads), beside
// the baseline of one plain case-insensitive pass over the same titles. Targets: results
// ≤ 50 ms for each length; ≤ 8 ms of interface-thread time per key. Never fails on speed.
//   bench_search [channels]
#include "bench_guide.h"
#include "repositories/content/xmltv_guide.h"
#include "search/search_screen_state.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <clocale>
#include <cstdio>

using namespace Qt::StringLiterals;
using namespace BenchGuide;

namespace {

int channelCount = 400000;
constexpr int movieCount = 100000;
constexpr int seriesCount = 100000;

const char *const words[] = {"morning", "news",   "report",  "match",  "film",    "kids",     "music",  "talk",
                             "world",   "night",  "weather", "garden", "quiz",    "travel",   "history", "science",
                             "nature",  "city",   "family",  "drama",  "comedy",  "crime",    "island", "kitchen",
                             "market",  "river",  "mountain", "story", "journey", "football", "tennis", "Édition"};

QString phrase(QRandomGenerator &random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QString word = QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
        word[0] = word[0].toUpper();
        out << word;
    }
    return out.join(u' ');
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        channelCount = QByteArray(argv[1]).toInt();
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QRandomGenerator random(20261217);

    QElapsedTimer made;
    made.start();
    ChannelList channels;
    channels.reserve(channelCount);
    for (int i = 0; i < channelCount; ++i) {
        channels << makeRecord<ChannelModel>({.id = QString::number(i),
                                              .title = u"UK: "_s + phrase(random, 2) + u' ' + QString::number(i),
                                              .number = QString::number(i + 1),
                                              .categoryId = QString::number(i % 400),
                                              .epgChannelId = i < 1000 ? u"ch%1"_s.arg(i) : QString()});
    }
    ContentList movies;
    for (int i = 0; i < movieCount; ++i)
        movies << makeRecord<ContentModel>(
            {.id = QString::number(i), .categoryId = QString::number(i % 80), .title = phrase(random, 3) + u" (2019)"_s});
    ContentList series;
    for (int i = 0; i < seriesCount; ++i)
        series << makeRecord<ContentModel>(
            {.id = QString::number(i), .categoryId = QString::number(i % 80), .title = phrase(random, 2)});
    QTemporaryDir folder;
    const QString guidePath = folder.filePath(u"guide.xml.gz"_s);
    const QString storePath = folder.filePath(u"guide.sqlite"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<QByteArray> ids;
    for (int c = 0; c < 1000; ++c)
        ids << "ch" + QByteArray::number(c);
    writeGuide(guidePath, ids, 7, (now - 3 * 86400) / 1800 * 1800);
    {
        Xmltv::Store store(storePath);
        QFile file(guidePath);
        file.open(QIODevice::ReadOnly);
        store.replace(u"bench"_s, [&file] { return file.read(1 << 20); });
    }
    std::printf("search over %d channels, %d movies, %d series and %d programmes (made in %.1f s)\n", channelCount,
                movieCount, seriesCount, 1000 * 7 * programmesPerDay, made.nsecsElapsed() / 1e9);

    TestRegistry env;
    SearchScreenState search(env.registry());
    search.setSource([&] {
        return SearchScreenState::Source{channels, movies, series, {}, storePath, u"bench"_s, now};
    });
    QSignalSpy shown(&search, &SearchScreenState::shown);

    // The baseline: one plain case-insensitive look for the text through every title.
    const auto plainPass = [&](const QString &text) {
        QElapsedTimer timer;
        timer.start();
        qsizetype hits = 0;
        // (Read as const: a list detached here would be a new list to the search.)
        for (const ChannelPtr &channel : std::as_const(channels))
            hits += channel->title().contains(text, Qt::CaseInsensitive);
        for (const ContentPtr &movie : std::as_const(movies))
            hits += movie->title().contains(text, Qt::CaseInsensitive);
        for (const ContentPtr &show : std::as_const(series))
            hits += show->title().contains(text, Qt::CaseInsensitive);
        return timer.nsecsElapsed() / 1e6;
    };
    // Waits for the results of `text`; ms from `since`.
    const auto resultsOf = [&](const QString &text, const QElapsedTimer &since) {
        (void)QTest::qWaitFor(
            [&] { return !shown.isEmpty() && shown.last().first().toString() == text && !search.searching(); },
            60000);
        return since.nsecsElapsed() / 1e6;
    };

    // The titles folded once, as the first search of a list does.
    const SearchScreenState::Source direct{channels, movies, series, {}, storePath, u"bench"_s, now};
    QElapsedTimer folding;
    folding.start();
    const SearchScreenState::Folded folded = SearchScreenState::run(direct, u"x"_s, {}, nullptr).folded;
    std::printf("  the first search of all (the titles folded once): %.1f ms\n", folding.nsecsElapsed() / 1e6);

    for (const QString &query : {u"m"_s, u"new"_s, u"football"_s}) {
        // Whole, into an empty field.
        search.setText(QString());
        QElapsedTimer whole;
        whole.start();
        double cpu = cpuMs();
        search.setText(query);
        double wholeMs = resultsOf(query, whole);
        double wholeCpu = cpuMs() - cpu;
        // Again (the first whole search of all also folds the titles once).
        search.setText(QString());
        whole.restart();
        cpu = cpuMs();
        search.setText(query);
        const double againMs = resultsOf(query, whole);
        std::printf("    whole, first %.1f ms, again %.1f ms\n", wholeMs, againMs);
        wholeMs = againMs;
        wholeCpu = cpuMs() - cpu;
        const QList<int> counts = search.counts();

        // A key at a time.
        search.setText(QString());
        double keyCpu = 0;
        double worstKey = 0;
        double lastMs = 0;
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            const QString text = query.left(typed);
            QElapsedTimer key;
            key.start();
            cpu = cpuMs();
            search.setText(text);
            // The interface thread's share: the call, and the results shown when they come (with
            // the little the wait's polling costs).
            const double ms = resultsOf(text, key);
            const double spent = cpuMs() - cpu;
            keyCpu += spent;
            worstKey = std::max(worstKey, spent);
            lastMs = ms;
            QTest::qWait(std::max(0, 150 - int(ms)));
        }
        const double plain = plainPass(query);
        std::printf("  \"%s\": channels %d, movies %d, series %d, programmes %d\n", qPrintable(query), counts.at(0),
                    counts.at(1), counts.at(2), counts.at(3));
        // The parts alone, on this thread: the folded titles of each list, and the guide's index.
        const QStringList words = CatalogueSearch::words(query);
        QElapsedTimer part;
        part.start();
        CatalogueSearch::matchChannels(channels, *folded[0], words, {});
        const double channelsMs = part.nsecsElapsed() / 1e6;
        part.restart();
        CatalogueSearch::matchContents(movies, *folded[1], words, {});
        CatalogueSearch::matchContents(series, *folded[2], words, {});
        const double contentsMs = part.nsecsElapsed() / 1e6;
        part.restart();
        {
            Xmltv::Store store(storePath);
            store.searchAround(u"bench"_s, query, now, now - 7 * 86400, SearchScreenState::programmeLimit);
        }
        const double programmesMs = part.nsecsElapsed() / 1e6;
        // The whole search where it is called.
        part.restart();
        SearchScreenState::run(direct, query, {}, nullptr, folded);
        std::printf("    parts on one thread: channels %.1f ms, movies and series %.1f ms, programmes %.1f ms; "
                    "the whole search here %.1f ms\n",
                    channelsMs, contentsMs, programmesMs, part.nsecsElapsed() / 1e6);
        std::printf("    whole: results in %7.1f ms (interface thread %.2f ms)   typed: last key's results %7.1f "
                    "ms, interface thread per key %.2f ms (worst %.2f)   baseline pass %7.1f ms %s\n",
                    wholeMs, wholeCpu, lastMs, keyCpu / double(query.size()), worstKey, plain,
                    wholeMs <= 50 && lastMs <= 50 && worstKey <= 8 ? "" : "(over target)");
    }
    return 0;
}
