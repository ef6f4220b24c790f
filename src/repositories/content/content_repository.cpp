#include "repositories/content/content_repository.h"

#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QString stampKey = u"saved-content-update-date"_s;
const QString stampPattern = u"yyyy-MM-dd HH"_s;

QString cacheKey(ContentsType type, bool categories)
{
    switch (type) {
    case ContentsType::movie: return categories ? u"saved-movie-categories"_s : u"saved-movies"_s;
    case ContentsType::series: return categories ? u"saved-series-categories"_s : u"saved-series"_s;
    case ContentsType::channel: return categories ? u"saved-channel-categories"_s : u"saved-channels"_s;
    case ContentsType::m3u: return u"saved-m3u-data"_s;
    default: return {};
    }
}

// A list read on a worker thread, with the text to cache when it came from the server.
template <typename List> struct WorkerResult
{
    XtreamClient::Parsed<List> parsed;
    QString cacheText;
};

// Catalogue-size replies are parsed off the UI thread; the records are handed back whole.
template <typename List, typename Parse>
QCoro::Task<WorkerResult<List>> parseOnWorker(QByteArray body, QString cached, Parse parse)
{
    co_return co_await QtConcurrent::run([body = std::move(body), cached = std::move(cached), parse]() mutable {
        WorkerResult<List> result;
        const bool fromServer = cached.isEmpty();
        if (!fromServer)
            body = cached.toUtf8();
        result.parsed = parse(body);
        // Only a non-empty array is worth caching.
        if (fromServer && result.parsed.ok && result.parsed.items.size() + result.parsed.skipped > 0)
            result.cacheText = QString::fromUtf8(body);
        return result;
    });
}

void reportSkipped(const char *what, qsizetype skipped)
{
    if (skipped > 0)
        std::fprintf(stderr, "xtream: %lld %s could not be read and were left out\n", static_cast<long long>(skipped), what);
}

} // namespace

ContentRepository::ContentRepository(Registry &registry)
    : m_registry(registry), m_storage(registry.get<StorageRepository>()), m_util(registry.get<UtilRepository>()),
      m_playlists(registry.get<PlaylistRepository>())
{
}

ContentRepository::~ContentRepository()
{
    *m_alive = false;
}

ContentRepository::CachedList ContentRepository::cachedList(ContentsType type, bool categories)
{
    CachedList result;
    result.key = cacheKey(type, categories);
    if (result.key.isEmpty()) {
        result.ok = false;
        return result;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = m_storage.getCoreData(stampKey);
    const QString cached = m_storage.getStringData(result.key);
    if (stamp.isEmpty()) {
        m_storage.saveCoreData(stampKey, now.toString(stampPattern));
        return result;
    }
    const QDateTime stamped = QDateTime::fromString(stamp, stampPattern);
    if (!stamped.isValid()) {
        result.ok = false;
        return result;
    }
    if (stamped.secsTo(now) >= 24 * 3600 || cached.isEmpty()) {
        m_storage.saveCoreData(stampKey, now.toString(stampPattern));
        return result;
    }
    result.text = cached;
    return result;
}

QCoro::Task<ContentRepository::FetchedList> ContentRepository::fetchList(ContentsType type, bool categories, QUrl url)
{
    const std::weak_ptr<bool> alive = m_alive;
    FetchedList fetched;
    const CachedList cache = cachedList(type, categories);
    fetched.key = cache.key;
    if (!cache.ok)
        co_return fetched;
    if (!cache.text.isEmpty()) {
        fetched.cached = cache.text;
        fetched.ok = true;
        co_return fetched;
    }
    HttpResult reply = co_await m_http.get(url);
    if (alive.expired() || !reply.ok || reply.body.isEmpty())
        co_return fetched;
    fetched.body = std::move(reply.body);
    fetched.ok = true;
    co_return fetched;
}

XtreamClient::HistoryMarks ContentRepository::historyMarks(ContentsType type) const
{
    XtreamClient::HistoryMarks marks;
    const QStringList liked = m_storage.getFavoriteContents(type);
    const QStringList watched = m_storage.getWatchedContents(type);
    marks.liked = QSet<QString>(liked.cbegin(), liked.cend());
    marks.watched = QSet<QString>(watched.cbegin(), watched.cend());
    if (type == ContentsType::movie)
        marks.progress = XtreamClient::continuePositions(m_storage.getStringData(u"continue-watch-movies"_s));
    return marks;
}

CategoryList ContentRepository::pseudoCategories(ContentsType type) const
{
    CategoryList pseudo{CategoryModel::make(u"all"_s, m_util.getText(u"all"_s, u"ALL"_s)),
                        CategoryModel::make(u"favorites"_s, m_util.getText(u"favorites"_s, u"Favorites"_s))};
    if (type != ContentsType::channel)
        pseudo.append(CategoryModel::make(u"continue-watching"_s,
                                          m_util.getText(u"continue_watching"_s, u"Continue Watching"_s)));
    return pseudo;
}

QCoro::Task<CategoryList> ContentRepository::getCategories(ContentsType type)
{
    const QString action = XtreamClient::categoriesAction(type);
    if (action.isEmpty())
        co_return CategoryList{};
    const std::weak_ptr<bool> alive = m_alive;
    FetchedList fetched = co_await fetchList(type, true, XtreamClient::actionUrl(m_playlists.apiPrefix(), action));
    if (alive.expired() || !fetched.ok)
        co_return CategoryList{};
    auto result = co_await parseOnWorker<CategoryList>(std::move(fetched.body), std::move(fetched.cached),
                                                       [](const QByteArray &body) { return XtreamClient::parseCategories(body); });
    if (alive.expired() || !result.parsed.ok)
        co_return CategoryList{};
    if (!result.cacheText.isEmpty())
        m_storage.saveStringData(fetched.key, result.cacheText);
    reportSkipped("categories", result.parsed.skipped);
    CategoryList categories = pseudoCategories(type);
    categories.append(result.parsed.items);
    co_return categories;
}

QCoro::Task<ContentList> ContentRepository::getContents(ContentsType type)
{
    const QString action = type == ContentsType::channel ? QString() : XtreamClient::itemsAction(type);
    if (action.isEmpty())
        co_return ContentList{};
    const std::weak_ptr<bool> alive = m_alive;
    FetchedList fetched = co_await fetchList(type, false, XtreamClient::actionUrl(m_playlists.apiPrefix(), action));
    if (alive.expired() || !fetched.ok)
        co_return ContentList{};
    auto result = co_await parseOnWorker<ContentList>(
        std::move(fetched.body), std::move(fetched.cached),
        [type, marks = historyMarks(type)](const QByteArray &body) { return XtreamClient::parseContents(body, type, marks); });
    if (alive.expired() || !result.parsed.ok)
        co_return ContentList{};
    if (!result.cacheText.isEmpty())
        m_storage.saveStringData(fetched.key, result.cacheText);
    reportSkipped(type == ContentsType::movie ? "movies" : "series", result.parsed.skipped);
    co_return result.parsed.items;
}

QCoro::Task<ChannelList> ContentRepository::getChannels()
{
    const std::weak_ptr<bool> alive = m_alive;
    FetchedList fetched = co_await fetchList(ContentsType::channel, false,
                                             XtreamClient::actionUrl(m_playlists.apiPrefix(), u"get_live_streams"_s));
    if (alive.expired() || !fetched.ok)
        co_return ChannelList{};
    auto result = co_await parseOnWorker<ChannelList>(
        std::move(fetched.body), std::move(fetched.cached),
        [marks = historyMarks(ContentsType::channel)](const QByteArray &body) { return XtreamClient::parseChannels(body, marks); });
    if (alive.expired() || !result.parsed.ok)
        co_return ChannelList{};
    if (!result.cacheText.isEmpty())
        m_storage.saveStringData(fetched.key, result.cacheText);
    reportSkipped("channels", result.parsed.skipped);
    co_return result.parsed.items;
}

QCoro::Task<std::optional<ProgramGuide>> ContentRepository::getPrograms(QString streamId)
{
    const std::weak_ptr<bool> alive = m_alive;
    const HttpResult reply = co_await m_http.get(XtreamClient::programsUrl(m_playlists.apiPrefix(), streamId));
    if (alive.expired() || !reply.ok)
        co_return std::nullopt;
    const auto object = reply.jsonObject();
    if (!object)
        co_return std::nullopt;
    try {
        co_return XtreamClient::readPrograms(*object, m_playlists.serverTimeOffset(), QDateTime::currentSecsSinceEpoch());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "xtream: guide of channel %s: %s\n", qPrintable(streamId), error.what());
        co_return std::nullopt;
    }
}

QCoro::Task<DetailsReply> ContentRepository::getDetails(ContentsType type, QString id)
{
    const std::weak_ptr<bool> alive = m_alive;
    const HttpResult reply = co_await m_http.get(XtreamClient::detailsUrl(m_playlists.apiPrefix(), type, id));
    if (alive.expired() || !reply.ok)
        co_return DetailsReply{};
    co_return DetailsReply::fromBody(reply.body).value_or(DetailsReply{});
}
