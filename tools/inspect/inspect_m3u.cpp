// `qev-inspect m3u`: parses a playlist file or address and prints a JSON summary.
#include "inspect.h"

#include "repositories/content/m3u_parser.h"
#include "shared/net/http_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <map>
#include <optional>

using InspectJson::categoryCounts;
using InspectJson::idList;
using InspectJson::number;
using InspectJson::quoted;

namespace {

// The pseudo-categories the M3U reader puts in front.
const std::initializer_list<QLatin1String> kM3uPseudoIds{QLatin1String("favorites"), QLatin1String("recent"),
                                                         QLatin1String("continue-watching")};

// The whole playlist from a file or a download: the records read their texts from it.
QCoro::Task<std::optional<QByteArray>> load(const QString &source, QString &error)
{
    // Only http and https addresses are downloaded; a file: address is turned into its local path,
    // and any other text, including a plain path with no scheme, is opened directly as a file
    // name.
    const QUrl url(source);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        HttpClient http;
        const HttpResult reply = co_await http.get(url, HttpClient::Reply::list);
        // On a failed reply the caller gets no text, and the error holds the reply's status
        // followed by its error text.
        if (!reply.ok) {
            error = QStringLiteral("download failed: %1 %2").arg(reply.status).arg(reply.error);
            co_return std::nullopt;
        }
        co_return reply.body;
    }
    QFile file(url.isLocalFile() ? url.toLocalFile() : source);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open: ") + file.errorString();
        co_return std::nullopt;
    }
    // readAll does not report failure by itself, so the device error is checked afterwards;
    // without this a failed read would be summarised as a shorter playlist.
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("cannot read: ") + file.errorString();
        co_return std::nullopt;
    }
    co_return text;
}

// Prints one JSON line per channel, movie, series and episode, in that order. Each episode line
// comes right after its series and takes the series' category id.
void printItems(const M3uCatalogue &catalogue)
{
    for (const ChannelPtr &channel : catalogue.channels)
        InspectJson::printLine(R"({"kind": "channel", "id": )" + quoted(channel->id()) +
                               ", \"title\": " + quoted(channel->title()) +
                               ", \"category_id\": " + quoted(channel->categoryId()) +
                               ", \"url\": " + quoted(channel->m3uUrl()) + "}");
    for (const ContentPtr &movie : catalogue.movies)
        InspectJson::printLine(R"({"kind": "movie", "id": )" + quoted(movie->id()) + ", \"title\": " +
                               quoted(movie->title()) + ", \"category_id\": " + quoted(movie->categoryId()) +
                               ", \"url\": " + quoted(movie->m3uUrl()) + "}");
    for (const ContentPtr &series : catalogue.series) {
        InspectJson::printLine(R"({"kind": "series", "id": )" + quoted(series->id()) +
                               ", \"title\": " + quoted(series->title()) +
                               ", \"category_id\": " + quoted(series->categoryId()) +
                               ", \"seasons\": " + number(series->seasons.size()) +
                               ", \"episodes\": " + number(series->episods.size()) + "}");
        for (const EpisodPtr &episod : series->episods)
            InspectJson::printLine(R"({"kind": "episode", "id": )" + quoted(episod->id()) +
                                   ", \"title\": " + quoted(episod->title()) + ", \"category_id\": " +
                                   quoted(series->categoryId()) + ", \"url\": " + quoted(episod->m3uUrl()) +
                                   ", \"series_id\": " + quoted(episod->seriesId()) +
                                   ", \"season\": " + quoted(episod->season()) + "}");
    }
}

} // namespace

// Loads, parses and summarises one playlist. The timer starts before the load, so total_seconds
// covers the download or file read as well as parsing.
QCoro::Task<int> inspectM3u(QString source, InspectOptions options)
{
    QElapsedTimer total;
    total.start();
    QString error;
    const std::optional<QByteArray> text = co_await load(source, error);
    // A failed load still prints a single JSON line with loaded false and the error, so a caller
    // can parse it, and the exit code is 1.
    if (!text) {
        InspectJson::printLine("{\"source\": " + quoted(source) +
                               ", \"loaded\": false, \"error\": " + quoted(error) + "}");
        co_return 1;
    }
    // bytes is the size of the raw playlist text, not of the parsed records.
    const qint64 bytes = text->size();
    const M3uCatalogue catalogue = parseM3uText(*text, {});

    // Seasons and episodes are summed over all series, e.g. two series with 3 and 2 seasons give
    // 5.
    qint64 seasons = 0;
    qint64 episodes = 0;
    for (const ContentPtr &series : catalogue.series) {
        seasons += series->seasons.size();
        episodes += series->episods.size();
    }
    // std::map keeps the reason texts sorted, so the reasons object is in alphabetical order
    // rather than the order in which the skips were met.
    std::map<QString, qint64> reasons;
    for (const M3uSkip &skip : catalogue.skipped)
        ++reasons[m3uSkipReasonText(skip.reason)];
    QByteArray reasonCounts = "{";
    // The separator depends on what has been written so far: a size of 1 means only the opening
    // brace is there, so the first pair gets no comma.
    for (const auto &[reason, count] : reasons)
        reasonCounts += (reasonCounts.size() > 1 ? ", " : "") + quoted(reason) + ": " + number(count);
    reasonCounts += "}";
    // Every skipped entry with its reason, up to a readable number.
    constexpr qsizetype listed = 1000;
    QByteArray skippedEntries = "[";
    // At most 1000 skipped entries are listed, while skipped.total still counts every skip.
    for (qsizetype i = 0; i < catalogue.skipped.size() && i < listed; ++i) {
        const M3uSkip &skip = catalogue.skipped.at(i);
        skippedEntries += (i ? ", " : "") + QByteArray("{\"index\": ") + number(skip.index) +
                          ", \"reason\": " + quoted(m3uSkipReasonText(skip.reason)) + "}";
    }
    skippedEntries += "]";

    // The summary is one indented multi-line JSON object; printLine adds only the final line feed.
    QByteArray summary = "{\n";
    summary += "  \"source\": " + quoted(source) + ",\n";
    summary += "  \"bytes\": " + number(bytes) + ",\n";
    summary += "  \"entries\": " + number(catalogue.entryCount) + ",\n";
    summary += "  \"counts\": {\"movie_categories\": " + number(catalogue.movieCategories.size()) +
               ", \"series_categories\": " + number(catalogue.seriesCategories.size()) +
               ", \"channel_categories\": " + number(catalogue.channelCategories.size()) +
               ", \"movies\": " + number(catalogue.movies.size()) +
               ", \"series\": " + number(catalogue.series.size()) + ", \"seasons\": " + number(seasons) +
               ", \"episodes\": " + number(episodes) +
               ", \"channels\": " + number(catalogue.channels.size()) + "},\n";
    summary += "  \"categories\": {\"movie_categories\": " + idList(catalogue.movieCategories) +
               ",\n    \"series_categories\": " + idList(catalogue.seriesCategories) +
               ",\n    \"channel_categories\": " + idList(catalogue.channelCategories) + "},\n";
    // The pseudo-categories (favorites, recent, continue-watching) are left out of per_category
    // when no record is filed under them, but they still appear in the categories id lists.
    summary +=
        "  \"per_category\": {\"movies\": " +
        categoryCounts(catalogue.movieCategories, catalogue.movies, kM3uPseudoIds) +
        ",\n    \"series\": " + categoryCounts(catalogue.seriesCategories, catalogue.series, kM3uPseudoIds) +
        ",\n    \"channels\": " +
        categoryCounts(catalogue.channelCategories, catalogue.channels, kM3uPseudoIds) + "},\n";
    summary += "  \"skipped\": {\"total\": " + number(catalogue.skipped.size()) +
               ", \"reasons\": " + reasonCounts + ", \"entries\": " + skippedEntries + "},\n";
    // nsecsElapsed divided by 1e9 gives seconds as a double, printed with four decimals, e.g.
    // 1234567890 ns becomes 1.2346.
    summary += "  \"total_seconds\": " + QByteArray::number(total.nsecsElapsed() / 1e9, 'f', 4) + "\n}";
    // With --items the records replace the summary, one JSON line each.
    if (options.items)
        printItems(catalogue);
    else
        InspectJson::printLine(summary);
    // Flushes stdout so that everything printed is written out before the exit code is returned.
    std::fflush(stdout);
    co_return 0;
}
