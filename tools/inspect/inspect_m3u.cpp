// `qev-inspect m3u`: parses a playlist file or address and prints a JSON summary.
#include "inspect.h"

#include "repositories/content/m3u_parser.h"
#include "shared/net/http_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QUrl>

#include <map>

using InspectJson::quoted;

namespace {

// Feeds the parser from a file in blocks, or from a download, so that a file is never held
// whole besides its records.
QCoro::Task<bool> load(const QString &source, M3uStreamParser &parser, qint64 &bytes, QString &error)
{
    const QUrl url(source);
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        HttpClient http;
        const HttpResult reply = co_await http.get(url);
        if (!reply.ok) {
            error = QStringLiteral("download failed: %1 %2").arg(reply.status).arg(reply.error);
            co_return false;
        }
        bytes = reply.body.size();
        parser.feed(reply.body);
        co_return true;
    }
    QFile file(url.isLocalFile() ? url.toLocalFile() : source);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open: ") + file.errorString();
        co_return false;
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0) {
            error = QStringLiteral("cannot read: ") + file.errorString();
            co_return false;
        }
        if (read == 0)
            break;
        bytes += read;
        parser.feed(QByteArrayView(block.constData(), read));
    }
    co_return true;
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// {"id": count, ...} in category order, pseudo-categories left out.
template <typename Records> QByteArray categoryCounts(const CategoryList &categories, const Records &records)
{
    QHash<QString, qint64> counts;
    for (const auto &record : records)
        ++counts[record->categoryId];
    QByteArray out = "{";
    bool first = true;
    for (const CategoryModel &category : categories) {
        if (!counts.contains(category.id) &&
            (category.id == QLatin1String("favorites") || category.id == QLatin1String("recent") ||
             category.id == QLatin1String("continue-watching")))
            continue;
        out += (first ? "" : ", ") + quoted(category.id) + ": " + number(counts.value(category.id));
        first = false;
    }
    return out + "}";
}

QByteArray idList(const CategoryList &categories)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < categories.size(); ++i)
        out += (i ? ", " : "") + quoted(categories.at(i).id);
    return out + "]";
}

void printItems(const M3uCatalogue &catalogue)
{
    for (const ChannelPtr &channel : catalogue.channels)
        InspectJson::printLine(R"({"kind": "channel", "id": )" + quoted(channel->id) + ", \"title\": " +
                               quoted(channel->title) + ", \"category_id\": " + quoted(channel->categoryId) +
                               ", \"url\": " + quoted(channel->m3uUrl) + "}");
    for (const ContentPtr &movie : catalogue.movies)
        InspectJson::printLine(
            R"({"kind": "movie", "id": )" + quoted(movie->id) + ", \"title\": " + quoted(movie->title) +
            ", \"category_id\": " + quoted(movie->categoryId) + ", \"url\": " + quoted(movie->m3uUrl) + "}");
    for (const ContentPtr &series : catalogue.series) {
        InspectJson::printLine(R"({"kind": "series", "id": )" + quoted(series->id) + ", \"title\": " +
                               quoted(series->title) + ", \"category_id\": " + quoted(series->categoryId) +
                               ", \"seasons\": " + number(series->seasons.size()) +
                               ", \"episodes\": " + number(series->episods.size()) + "}");
        for (const EpisodPtr &episod : series->episods)
            InspectJson::printLine(
                R"({"kind": "episode", "id": )" + quoted(episod->id) +
                ", \"title\": " + quoted(episod->title) + ", \"category_id\": " + quoted(series->categoryId) +
                ", \"url\": " + quoted(episod->m3uUrl) + ", \"series_id\": " + quoted(episod->seriesId) +
                ", \"season\": " + quoted(episod->season) + "}");
    }
}

} // namespace

QCoro::Task<int> inspectM3u(QString source, InspectOptions options)
{
    QElapsedTimer total;
    total.start();
    M3uStreamParser parser;
    qint64 bytes = 0;
    QString error;
    if (!co_await load(source, parser, bytes, error)) {
        InspectJson::printLine("{\"source\": " + quoted(source) +
                               ", \"loaded\": false, \"error\": " + quoted(error) + "}");
        co_return 1;
    }
    const M3uCatalogue catalogue = parser.finish();

    qint64 seasons = 0;
    qint64 episodes = 0;
    for (const ContentPtr &series : catalogue.series) {
        seasons += series->seasons.size();
        episodes += series->episods.size();
    }
    std::map<QString, qint64> reasons;
    for (const M3uSkip &skip : catalogue.skipped)
        ++reasons[m3uSkipReasonText(skip.reason)];
    QByteArray reasonCounts = "{";
    for (const auto &[reason, count] : reasons)
        reasonCounts += (reasonCounts.size() > 1 ? ", " : "") + quoted(reason) + ": " + number(count);
    reasonCounts += "}";
    // Every skipped entry with its reason, up to a readable number.
    constexpr qsizetype listed = 1000;
    QByteArray skippedEntries = "[";
    for (qsizetype i = 0; i < catalogue.skipped.size() && i < listed; ++i) {
        const M3uSkip &skip = catalogue.skipped.at(i);
        skippedEntries += (i ? ", " : "") + QByteArray("{\"index\": ") + number(skip.index) +
                          ", \"reason\": " + quoted(m3uSkipReasonText(skip.reason)) + "}";
    }
    skippedEntries += "]";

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
    summary +=
        "  \"per_category\": {\"movies\": " + categoryCounts(catalogue.movieCategories, catalogue.movies) +
        ",\n    \"series\": " + categoryCounts(catalogue.seriesCategories, catalogue.series) +
        ",\n    \"channels\": " + categoryCounts(catalogue.channelCategories, catalogue.channels) + "},\n";
    summary += "  \"skipped\": {\"total\": " + number(catalogue.skipped.size()) +
               ", \"reasons\": " + reasonCounts + ", \"entries\": " + skippedEntries + "},\n";
    summary += "  \"total_seconds\": " + QByteArray::number(total.nsecsElapsed() / 1e9, 'f', 4) + "\n}";
    InspectJson::printLine(summary);

    if (options.items)
        printItems(catalogue);
    std::fflush(stdout);
    co_return 0;
}
