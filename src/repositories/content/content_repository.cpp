#include "repositories/content/content_repository.h"
#include "repositories/content/m3u_catchup.h"

#include "repositories/player/player_history.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "shared/utils/logging.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// A list read on a worker thread, with the text to cache when it came from the server.
template <typename List> struct WorkerResult
{
    XtreamClient::Parsed<List> parsed;
    QByteArray cacheText; // the reply itself, shared, not copied
};

// Catalogue-size replies are parsed off the UI thread; the records are handed back whole.
template <typename List, typename Parse>
QCoro::Task<WorkerResult<List>> parseOnWorker(QByteArray body, BoxValue cached, bool fromServer, Parse parse)
{
    // Built outside the await: GCC 12 mishandles temporaries with captures inside co_await.
    auto work = [body = std::move(body), cached = std::move(cached), fromServer, parse]() mutable {
        WorkerResult<List> result;
        if (!fromServer) {
            // A large cached list is read from the box file here, off the UI thread.
            std::optional<QByteArray> text = CatalogueCache::readEntry(cached);
            if (!text)
                return result; // like a cached list that does not decode
            body = std::move(*text);
        }
        result.parsed = parse(body);
        // Only a non-empty array is worth caching.
        if (fromServer && result.parsed.ok && result.parsed.items.size() + result.parsed.skipped > 0)
            result.cacheText = body;
        return result;
    };
    QFuture<WorkerResult<List>> future = QtConcurrent::run(std::move(work));
    WorkerResult<List> result = co_await future;
    co_return result;
}

} // namespace

// The pieces of one guide on their way from its download (on the interface thread) to the
// store's reader (on a guide thread), which waits for each. At most `queueLimit` bytes wait:
// past it the download is told the queue is full and leaves the rest in the network until the
// reader has caught up, so a disk slower than the network never piles a guide up in memory.
class GuidePieces
{
public:
    static constexpr qsizetype queueLimit = qsizetype(8) << 20;

    void add(QByteArray piece)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_ended || m_closed)
                return;
            m_queued += piece.size();
            m_pieces.push_back(std::move(piece));
        }
        m_arrived.notify_one();
    }
    // Whether the download may hand over another piece now.
    HttpClient::Room room()
    {
        std::lock_guard lock(m_mutex);
        if (m_ended || m_closed)
            return HttpClient::Room::closed;
        return m_queued < queueLimit ? HttpClient::Room::ready : HttpClient::Room::full;
    }
    // No more pieces: the download is over, or whoever fed them is gone.
    void end()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_arrived.notify_one();
    }
    // No more pieces wanted: the reader stopped (the guide broke, or the program quits); what
    // waits is dropped.
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            m_pieces.clear();
            m_queued = 0;
        }
        m_arrived.notify_one();
    }
    // The next piece, or an empty one once all have been taken.
    QByteArray take()
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [this] { return m_ended || m_closed || !m_pieces.empty(); });
        if (m_pieces.empty() || m_closed)
            return QByteArray();
        QByteArray piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_queued -= piece.size();
        return piece;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<QByteArray> m_pieces;
    qsizetype m_queued{0};
    bool m_ended{false};
    bool m_closed{false};
};

namespace {

void reportSkipped(const char *what, qsizetype skipped)
{
    if (skipped > 0)
        qCInfo(lcCatalogue, "%lld %s could not be read and were left out", static_cast<long long>(skipped),
               what);
}

} // namespace

ContentRepository::ContentRepository(Registry &registry)
    : m_storage(registry.get<StorageRepository>()), m_util(registry.get<UtilRepository>()),
      m_playlists(registry.get<PlaylistRepository>()), m_http(registry.get<Settings>().httpLimits()),
      m_dataDirectory(registry.get<Settings>().dataDirectory)
{
    // A guide is written while it downloads: guides are stored one after the other, as two
    // writers at once would wait on each other's lock.
    m_guideThreads.setMaxThreadCount(1);
}

ContentRepository::~ContentRepository()
{
    *m_alive = false;
    *m_quitting = true;
    // The readers stop at once, whatever is still queued: the guide they were storing is given
    // up (what it wrote is cleared by the next guide stored) and the stored one stays.
    for (const std::weak_ptr<GuidePieces> &feed : std::as_const(m_guideFeeds))
        if (const std::shared_ptr<GuidePieces> pieces = feed.lock())
            pieces->close();
}

CatalogueLoad ContentRepository::currentLoad()
{
    CatalogueLoad load = CatalogueCache::beginLoad(m_storage);
    load.apiPrefix = m_playlists.apiPrefix();
    load.number = m_loads;
    return load;
}

CatalogueLoad ContentRepository::beginLoad()
{
    ++m_loads;
    return currentLoad();
}

QCoro::Task<ContentRepository::FetchedList>
ContentRepository::fetchList(const CatalogueLoad &load, ContentsType type, bool categories, QUrl url)
{
    const std::weak_ptr<bool> alive = m_alive;
    FetchedList fetched;
    // The cached text is read and parsed by the list reader itself, off the UI thread.
    SavedData saved = CatalogueCache::savedEntry(load, type, categories);
    fetched.key = saved.key;
    if (saved.status != SavedData::Status::ok)
        co_return fetched;
    if (!saved.needsDownload()) {
        fetched.cached = std::move(saved.entry);
        fetched.ok = true;
        co_return fetched;
    }
    HttpResult reply = co_await m_http.get(url, HttpClient::Reply::list);
    if (alive.expired() || !reply.ok)
        co_return fetched;
    fetched.body = std::move(reply.body);
    fetched.fromServer = true;
    fetched.ok = true;
    co_return fetched;
}

template <typename List, typename Parse>
QCoro::Task<std::optional<List>> ContentRepository::readList(CatalogueLoad load, ContentsType type,
                                                             bool categories, QString action, Parse parse,
                                                             const char *what)
{
    const std::weak_ptr<bool> alive = m_alive;
    FetchedList fetched =
        co_await fetchList(load, type, categories, XtreamClient::actionUrl(load.apiPrefix, action));
    if (alive.expired() || !fetched.ok)
        co_return std::nullopt;
    // The marks are read once the list is had, so a like made during a slow download is seen.
    auto marked = [parse = std::move(parse),
                   marks = categories ? XtreamClient::HistoryMarks{} : historyMarks(*load.box, type)](
                      const QByteArray &body) { return parse(body, marks); };
    auto task = parseOnWorker<List>(std::move(fetched.body), std::move(fetched.cached), fetched.fromServer,
                                    std::move(marked));
    WorkerResult<List> result = co_await std::move(task);
    if (alive.expired() || !result.parsed.ok)
        co_return std::nullopt;
    if (!result.cacheText.isEmpty())
        load.box->putUtf8(fetched.key, result.cacheText);
    reportSkipped(what, result.parsed.skipped);
    co_return std::move(result.parsed.items);
}

XtreamClient::HistoryMarks ContentRepository::historyMarks(const Box &box, ContentsType type)
{
    XtreamClient::HistoryMarks marks;
    const QStringList liked = PlayerHistory::readList(box, PlayerHistory::favoritesKey(type));
    const QStringList watched = PlayerHistory::readList(box, PlayerHistory::watchedKey(type));
    marks.liked = QSet<QString>(liked.cbegin(), liked.cend());
    marks.watched = QSet<QString>(watched.cbegin(), watched.cend());
    if (type == ContentsType::movie)
        marks.progress = XtreamClient::continuePositions(box.value(u"continue-watch-movies"_s));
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
    co_return co_await getCategories(type, currentLoad());
}

QCoro::Task<CategoryList> ContentRepository::getCategories(ContentsType type, CatalogueLoad load)
{
    const QString action = XtreamClient::categoriesAction(type);
    if (action.isEmpty())
        co_return CategoryList{};
    const std::weak_ptr<bool> alive = m_alive;
    auto parse = [](const QByteArray &body, const XtreamClient::HistoryMarks &) {
        return XtreamClient::parseCategories(body);
    };
    auto task = readList<CategoryList>(std::move(load), type, true, action, std::move(parse), "categories");
    std::optional<CategoryList> read = co_await std::move(task);
    if (alive.expired() || !read)
        co_return CategoryList{};
    CategoryList categories = pseudoCategories(type);
    categories.append(*read);
    co_return categories;
}

QCoro::Task<ContentList> ContentRepository::getContents(ContentsType type)
{
    co_return co_await getContents(type, currentLoad());
}

QCoro::Task<ContentList> ContentRepository::getContents(ContentsType type, CatalogueLoad load)
{
    const QString action = type == ContentsType::channel ? QString() : XtreamClient::itemsAction(type);
    if (action.isEmpty())
        co_return ContentList{};
    auto parse = [type](const QByteArray &body, const XtreamClient::HistoryMarks &marks) {
        return XtreamClient::parseContents(body, type, marks);
    };
    auto task = readList<ContentList>(std::move(load), type, false, action, std::move(parse),
                                      type == ContentsType::movie ? "movies" : "series");
    std::optional<ContentList> read = co_await std::move(task);
    co_return read.value_or(ContentList{});
}

QCoro::Task<ChannelList> ContentRepository::getChannels()
{
    co_return co_await getChannels(currentLoad());
}

QCoro::Task<ChannelList> ContentRepository::getChannels(CatalogueLoad load)
{
    auto parse = [](const QByteArray &body, const XtreamClient::HistoryMarks &marks) {
        return XtreamClient::parseChannels(body, marks);
    };
    auto task =
        readList<ChannelList>(std::move(load), ContentsType::channel, false,
                              XtreamClient::itemsAction(ContentsType::channel), std::move(parse), "channels");
    std::optional<ChannelList> read = co_await std::move(task);
    co_return read.value_or(ChannelList{});
}

QCoro::Task<std::optional<ProgramGuide>> ContentRepository::getPrograms(QString streamId)
{
    const std::weak_ptr<bool> alive = m_alive;
    const HttpResult reply =
        co_await m_http.get(XtreamClient::programsUrl(m_playlists.apiPrefix(), streamId));
    if (alive.expired() || !reply.ok)
        co_return std::nullopt;
    // A channel's guide can hold days of programmes: it is read on a worker, like the catalogue
    // lists, and handed back whole. Built outside the await (GCC 12 and captures in co_await).
    auto work = [body = reply.body, offset = m_playlists.serverTimeOffset(),
                 now = QDateTime::currentSecsSinceEpoch(), streamId]() -> std::optional<ProgramGuide> {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            qCInfo(lcCatalogue, "guide of channel %s: the reply is not a JSON object", qPrintable(streamId));
            return std::nullopt;
        }
        try {
            std::optional<ProgramGuide> guide = XtreamClient::readPrograms(document.object(), offset, now);
            qCInfo(lcCatalogue, "guide of channel %s read: %lld programmes", qPrintable(streamId),
                   qlonglong(guide ? guide->programs.size() : 0));
            return guide;
        } catch (const std::exception &failure) {
            qCInfo(lcCatalogue, "guide of channel %s: %s", qPrintable(streamId), failure.what());
            return std::nullopt;
        }
    };
    QFuture<std::optional<ProgramGuide>> future = QtConcurrent::run(std::move(work));
    std::optional<ProgramGuide> guide = co_await future;
    co_return guide;
}

QCoro::Task<DetailsReply> ContentRepository::getDetails(ContentsType type, QString id)
{
    const std::weak_ptr<bool> alive = m_alive;
    const HttpResult reply = co_await m_http.get(XtreamClient::detailsUrl(m_playlists.apiPrefix(), type, id));
    if (alive.expired() || !reply.ok)
        co_return DetailsReply{};
    // The details of a long series run to megabytes: read on a worker and handed back whole.
    const char *kind = type == ContentsType::movie ? "movie" : "series";
    auto work = [body = reply.body, kind, id]() {
        QString error;
        std::optional<DetailsReply> details = DetailsReply::fromBody(body, &error);
        if (!details) {
            qCInfo(lcCatalogue, "details of %s %s: %s", kind, qPrintable(id), qPrintable(error));
            return DetailsReply{};
        }
        qCInfo(lcCatalogue, "details of %s %s read: %lld seasons", kind, qPrintable(id),
               qlonglong(details->episodeKeys.size()));
        return std::move(*details);
    };
    QFuture<DetailsReply> future = QtConcurrent::run(std::move(work));
    DetailsReply details = co_await future;
    co_return details;
}

QCoro::Task<M3uCatalogue> ContentRepository::parseM3U(QString url)
{
    co_return co_await parseM3U(std::move(url), currentLoad());
}

QCoro::Task<M3uCatalogue> ContentRepository::parseM3U(QString url, CatalogueLoad load)
{
    M3uWords words;
    words.continueWatching = m_util.getText(u"continue_watching"_s, words.continueWatching);
    words.movies = m_util.getText(u"movies"_s, words.movies);
    words.favorites = m_util.getText(u"favorites"_s, words.favorites);
    words.recentlyViewed = m_util.getText(u"recently_viewed"_s, words.recentlyViewed);
    words.series = m_util.getText(u"series"_s, words.series);
    words.channels = m_util.getText(u"channels"_s, words.channels);
    m_guideKey = guideKey(url);
    co_return co_await ::parseM3U(std::move(load), m_http, std::move(url), std::move(words));
}

SavedData ContentRepository::getSavedData(ContentsType type, bool categories)
{
    return CatalogueCache::getSavedData(m_storage, type, categories);
}

void ContentRepository::clearLocalContentsData()
{
    CatalogueCache::clearLocalContentsData(m_storage);
}

// ---- Programme guides of M3U playlists

QString ContentRepository::guidePath() const
{
    return QDir(m_dataDirectory).filePath(u"guide.sqlite"_s);
}

QString ContentRepository::guideKey(const QString &playlistUrl)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(playlistUrl.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QFuture<std::optional<int>> ContentRepository::pruneGuides(const PlayListModels &playlists)
{
    // A playlist's guide is stored under its address when it is an M3U list and under its
    // account's API prefix when it is an Xtream Codes account: both names are kept.
    QStringList kept;
    for (const PlayListModel &playlist : playlists)
        kept << guideKey(playlist.url) << guideKey(PlaylistRepository::accountOf(playlist.url).apiPrefix);
    // On the guide thread, after (and never beside) a guide being stored.
    return QtConcurrent::run(&m_guideThreads, [path = guidePath(), kept, quitting = m_quitting] {
        Xmltv::Store store(path);
        store.setStopping([quitting] { return quitting->load(); });
        return store.keepOnly(kept);
    });
}

Xmltv::Store &ContentRepository::guideLookup()
{
    if (!m_guideLookup)
        m_guideLookup = std::make_unique<Xmltv::Store>(guidePath());
    return *m_guideLookup;
}

QCoro::Task<std::optional<ProgramGuide>> ContentRepository::getPrograms(ChannelPtr channel)
{
    if (!channel)
        co_return std::nullopt;
    const M3uEntry *entry = channel->entry();
    if (!entry) {
        QString id = channel->id();
        co_return co_await getPrograms(std::move(id));
    }
    // Indexed lookups of at most ten rows and the archive days: quick enough for the interface
    // thread. A channel with catch-up has its past programmes within its archive days too.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    std::optional<qint64> archiveFrom;
    if (channel->tvArchived)
        archiveFrom = now - qint64(M3uCatchUp::of(*entry).days) * 24 * 3600;
    co_return guideLookup().window(m_guideKey, channel->epgChannelId(), channel->title(), now, archiveFrom);
}

QCoro::Task<> ContentRepository::refreshAccountGuide(CatalogueLoad load)
{
    // The API prefix is the server's "player_api.php" with the account's credentials.
    const QString api = u"/player_api.php?"_s;
    const qsizetype at = load.apiPrefix.lastIndexOf(api);
    if (at < 0)
        co_return;
    QString guideUrl = load.apiPrefix;
    guideUrl.replace(at, api.size(), u"/xmltv.php?"_s);
    m_guideKey = guideKey(load.apiPrefix);
    // Made before the co_await: GCC 12 mishandles temporaries inside it.
    QStringList guideUrls{guideUrl};
    QCoro::Task<> refreshing = refreshGuide(load.apiPrefix, std::move(guideUrls), true);
    co_await std::move(refreshing);
}

QCoro::Task<> ContentRepository::refreshGuide(QString playlistUrl, QStringList guideUrls, bool fresh)
{
    if (guideUrls.isEmpty())
        co_return;
    const QString key = guideKey(playlistUrl);
    constexpr qint64 day = 24 * 3600;
    if (fresh && guideLookup().updatedAt(key) > QDateTime::currentSecsSinceEpoch() - day)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    // Each guide goes to the store's reader piece by piece as it arrives, so a guide of
    // hundreds of megabytes is never held whole.
    QList<std::shared_ptr<GuidePieces>> feeds;
    for (qsizetype i = 0; i < guideUrls.size(); ++i) {
        feeds << std::make_shared<GuidePieces>();
        m_guideFeeds.removeIf([](const std::weak_ptr<GuidePieces> &feed) { return feed.expired(); });
        m_guideFeeds << feeds.last();
    }
    // GCC 12 mishandles lambdas with captures inside a co_await expression: the future is made
    // first, its inputs in one shared block.
    struct Job
    {
        QString path;
        QString key;
        QList<std::shared_ptr<GuidePieces>> feeds;
        std::shared_ptr<std::atomic<bool>> quitting;
    };
    auto job = std::make_shared<Job>(Job{guidePath(), key, feeds, m_quitting});
    QFuture<bool> future = QtConcurrent::run(&m_guideThreads, [job] {
        Xmltv::Store store(job->path);
        // Clean-up left when the program quits is done by the next guide stored.
        store.setStopping([quitting = job->quitting] { return quitting->load(); });
        QList<Xmltv::Store::Source> sources;
        for (const std::shared_ptr<GuidePieces> &feed : std::as_const(job->feeds))
            sources << Xmltv::Store::Source{[feed] { return feed->take(); }, [feed] { feed->close(); }};
        const bool ok = store.replace(job->key, sources);
        if (!ok)
            qCInfo(lcCatalogue, "programme guide not stored: %s", qPrintable(store.errorString()));
        return ok;
    });
    qsizetype downloaded = 0;
    for (qsizetype i = 0; i < guideUrls.size(); ++i) {
        const std::shared_ptr<GuidePieces> feed = feeds.at(i);
        QCoro::Task<HttpResult> download = m_http.getInPieces(
            QUrl(guideUrls.at(i)), [feed](QByteArray piece) { feed->add(std::move(piece)); },
            [feed] { return feed->room(); });
        const HttpResult reply = co_await std::move(download);
        feed->end();
        if (alive.expired())
            co_return;
        if (reply.ok)
            ++downloaded;
        else
            qCInfo(
                lcCatalogue, "programme guide %s: %s",
                qPrintable(QUrl(guideUrls.at(i)).toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)),
                qPrintable(reply.error));
    }
    const bool stored = co_await future;
    if (stored)
        qCInfo(lcCatalogue, "programme guide stored from %lld address(es)",
               static_cast<long long>(downloaded));
}
