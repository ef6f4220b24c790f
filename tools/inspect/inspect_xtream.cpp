// `qev-inspect xtream`: the Xtream Codes client's counterpart of `qev-inspect m3u`. It logs in,
// downloads the six catalogue lists and reads them with the player's own list readers (no cache,
// no viewing history), then prints the same JSON summary.
#include "inspect.h"

#include "repositories/content/xtream_client.h"
#include "shared/net/http_client.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>

using InspectJson::categoryCounts;
using InspectJson::idList;
using InspectJson::number;
using InspectJson::quoted;

namespace {

// The pseudo-categories withPseudoCategories puts in front.
const std::initializer_list<QLatin1String> kXtreamPseudoIds{QLatin1String("all"), QLatin1String("favorites"),
                                                            QLatin1String("continue-watching")};

// The pseudo-categories the player puts in front, with their English titles.
CategoryList withPseudoCategories(CategoryList categories, bool live)
{
    // The result keeps the player's order: the pseudo entries first, then the server's categories
    // in download order. Five movie categories give 8 entries, and five live ones give 7.
    CategoryList pseudo{CategoryModel::make(QStringLiteral("all"), QStringLiteral("ALL")),
                        CategoryModel::make(QStringLiteral("favorites"), QStringLiteral("Favorites"))};
    // Only the movie and series lists get a "continue-watching" entry; the caller passes live for
    // the channel categories.
    if (!live)
        pseudo.append(
            CategoryModel::make(QStringLiteral("continue-watching"), QStringLiteral("Continue Watching")));
    return pseudo + categories;
}

// Filled in two steps: the download lambda sets status, bytes and ok, and the read lambda then
// sets seconds and skipped and can clear ok.
struct ListReport
{
    // Points to the string literal the caller passes, and is printed through fromLatin1.
    const char *name;
    bool ok{false};
    int status{0};
    qint64 bytes{0};
    qsizetype skipped{0};
    // Covers parsing only, not the download.
    double seconds{0.0};
};

// Emits one "name": {...} member with no trailing comma, and the caller joins the members. Seconds
// print with four decimals, so 0.01234 becomes 0.0123.
QByteArray reportJson(const ListReport &report)
{
    return quoted(QString::fromLatin1(report.name)) + ": {\"ok\": " + (report.ok ? "true" : "false") +
           ", \"status\": " + number(report.status) + ", \"bytes\": " + number(report.bytes) +
           ", \"skipped\": " + number(report.skipped) +
           ", \"read_seconds\": " + QByteArray::number(report.seconds, 'f', 4) + "}";
}

} // namespace

// Returns 1 when the login fails and 0 otherwise. A failed list download does not change the exit
// code; it shows up as ok false in the summary.
QCoro::Task<int> inspectXtream(QString server, QString user, QString password, InspectOptions options)
{
    QElapsedTimer total;
    total.start();
    // Removes every trailing slash, so "host//" and "host" build the same prefix. The cleaned
    // value is also what "source" reports.
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    const QString prefix =
        server + QStringLiteral("/player_api.php?username=") + user + QStringLiteral("&password=") + password;
    // One client serves the login and all six downloads. Each request is awaited before the next
    // one starts, so they run one after another.
    HttpClient http;

    // The login request is the bare prefix with no action; its reply is the account object.
    const HttpResult login = co_await http.get(QUrl(prefix));
    // A failed request skips parsing, and a body that is not a JSON object leaves account empty.
    const auto account = login.ok ? login.jsonObject() : std::nullopt;
    // A reply counts as a login only when it parsed and holds both user_info and server_info as
    // objects. Any other successful reply is reported as "login refused".
    const bool loggedIn = account && account->value(QLatin1String("user_info")).isObject() &&
                          account->value(QLatin1String("server_info")).isObject();
    if (!loggedIn) {
        // Prints a single-line JSON error and stops before any list is fetched. The transport
        // error text is used only when the request itself failed.
        InspectJson::printLine("{\"source\": " + quoted(server) + ", \"loaded\": false, \"error\": " +
                               quoted(login.ok ? QStringLiteral("login refused") : login.error) + "}");
        co_return 1;
    }
    // Kept as a raw value: only a string is printed as exp_date, and any other type becomes null.
    const QJsonValue expiry =
        account->value(QLatin1String("user_info")).toObject().value(QLatin1String("exp_date"));

    // Filled in download order, so reports.last() is the list just downloaded; each read has to
    // run right after its own download.
    QList<ListReport> reports;
    // On failure this returns an empty body, which the parser then reads; status and byte count
    // are recorded either way.
    auto download = [&](const char *name, const QString &action) -> QCoro::Task<QByteArray> {
        ListReport report{name};
        HttpResult reply =
            co_await http.get(XtreamClient::actionUrl(prefix, action), HttpClient::Reply::list);
        report.status = reply.status;
        report.bytes = reply.body.size();
        report.ok = reply.ok;
        reports.append(report);
        co_return reply.ok ? reply.body : QByteArray();
    };
    // Times the read of the last downloaded list and records what it skipped.
    auto read = [&](auto parse) {
        QElapsedTimer timer;
        timer.start();
        // parse returns a result with items, skipped and ok. Because the lambda is generic, it
        // works for all three parser result types.
        auto parsed = parse();
        reports.last().seconds = timer.nsecsElapsed() / 1e9;
        reports.last().skipped = parsed.skipped;
        // A list counts as ok only if both its download and its parse succeeded.
        reports.last().ok = reports.last().ok && parsed.ok;
        return parsed.items;
    };

    // An empty set of marks, passed to every item parser.
    const XtreamClient::HistoryMarks none;
    // body is reassigned by each download. Each read lambda captures it by reference and runs
    // before the next assignment, so it always parses the matching list.
    QByteArray body =
        co_await download("movie_categories", XtreamClient::categoriesAction(ContentsType::movie));
    const CategoryList movieCategories =
        withPseudoCategories(read([&] { return XtreamClient::parseCategories(body); }), false);
    body = co_await download("series_categories", XtreamClient::categoriesAction(ContentsType::series));
    const CategoryList seriesCategories =
        withPseudoCategories(read([&] { return XtreamClient::parseCategories(body); }), false);
    body = co_await download("channel_categories", XtreamClient::categoriesAction(ContentsType::channel));
    const CategoryList channelCategories =
        withPseudoCategories(read([&] { return XtreamClient::parseCategories(body); }), true);
    body = co_await download("movies", XtreamClient::itemsAction(ContentsType::movie));
    const ContentList movies =
        read([&] { return XtreamClient::parseContents(body, ContentsType::movie, none); });
    body = co_await download("series", XtreamClient::itemsAction(ContentsType::series));
    const ContentList series =
        read([&] { return XtreamClient::parseContents(body, ContentsType::series, none); });
    body = co_await download("channels", XtreamClient::itemsAction(ContentsType::channel));
    const ChannelList channels = read([&] { return XtreamClient::parseChannels(body, none); });

    // Joins the reports in download order, with no separator before the first.
    QByteArray lists;
    for (const ListReport &report : reports)
        lists += (lists.isEmpty() ? "" : ",\n    ") + reportJson(report);

    QByteArray summary = "{\n";
    summary += "  \"source\": " + quoted(server) + ",\n";
    summary += "  \"account\": {\"username\": " + quoted(user) +
               ", \"exp_date\": " + (expiry.isString() ? quoted(expiry.toString()) : QByteArray("null")) +
               "},\n";
    // The category counts include the pseudo entries, so a server with no movie categories still
    // reports 3.
    summary += "  \"counts\": {\"movie_categories\": " + number(movieCategories.size()) +
               ", \"series_categories\": " + number(seriesCategories.size()) +
               ", \"channel_categories\": " + number(channelCategories.size()) +
               ", \"movies\": " + number(movies.size()) + ", \"series\": " + number(series.size()) +
               ", \"channels\": " + number(channels.size()) + "},\n";
    summary += "  \"categories\": {\"movie_categories\": " + idList(movieCategories) +
               ",\n    \"series_categories\": " + idList(seriesCategories) +
               ",\n    \"channel_categories\": " + idList(channelCategories) + "},\n";
    // The category lists passed here start with the pseudo entries, and their ids are passed
    // alongside.
    summary +=
        "  \"per_category\": {\"movies\": " + categoryCounts(movieCategories, movies, kXtreamPseudoIds) +
        ",\n    \"series\": " + categoryCounts(seriesCategories, series, kXtreamPseudoIds) +
        ",\n    \"channels\": " + categoryCounts(channelCategories, channels, kXtreamPseudoIds) + "},\n";
    summary += "  \"lists\": {" + lists + "},\n";
    // Taken just before printing, so the total covers everything from login to building the
    // summary.
    summary += "  \"total_seconds\": " + QByteArray::number(total.nsecsElapsed() / 1e9, 'f', 4) + "\n}";
    // With --items the records replace the summary, one JSON line each.
    if (!options.items) {
        InspectJson::printLine(summary);
    } else {
        // Items print as channels, then movies, then series, whatever the download order was.
        // Series lines have no extension or rating.
        for (const ChannelPtr &channel : channels)
            InspectJson::printLine(R"({"kind": "channel", "id": )" + quoted(channel->id()) +
                                   ", \"title\": " + quoted(channel->title()) +
                                   ", \"category_id\": " + quoted(channel->categoryId()) +
                                   ", \"extension\": " + quoted(channel->extension()) +
                                   ", \"tv_archive\": " + (channel->tvArchived ? "true" : "false") + "}");
        for (const ContentPtr &movie : movies)
            InspectJson::printLine(R"({"kind": "movie", "id": )" + quoted(movie->id()) +
                                   ", \"title\": " + quoted(movie->title()) +
                                   ", \"category_id\": " + quoted(movie->categoryId()) +
                                   ", \"extension\": " + quoted(movie->extension()) +
                                   ", \"rating\": " + quoted(movie->rating()) + "}");
        for (const ContentPtr &show : series)
            InspectJson::printLine(R"({"kind": "series", "id": )" + quoted(show->id()) +
                                   ", \"title\": " + quoted(show->title()) +
                                   ", \"category_id\": " + quoted(show->categoryId()) + "}");
    }
    // Flushes before returning, so every printed line reaches stdout even if the process exits
    // right after waitFor.
    std::fflush(stdout);
    co_return 0;
}
