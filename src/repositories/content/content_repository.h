#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "models/playlist_model.h"
#include "repositories/content/catalogue_cache.h"
#include "repositories/content/details_reply.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/xmltv_guide.h"
#include "repositories/content/xtream_client.h"
#include "shared/net/http_client.h"
#include "shared/utils/contents_type.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <optional>

class Registry;
class StorageRepository;
class UtilRepository;
class PlaylistRepository;

// The catalogue sources of the selected playlist: the Xtream Codes player API and M3U
// playlists, both backed by the catalogue cache in the playlist box. Every operation turns
// its failures into an empty result.
class ContentRepository
{
public:
    explicit ContentRepository(Registry &registry);
    ~ContentRepository();

    // ---- Catalogue loads

    // Starts a catalogue load: fixes the current playlist box, the API prefix and the cache's
    // freshness for all of its lists, and makes every earlier load superseded.
    CatalogueLoad beginLoad();
    // False once a later load began or the loads were ended.
    bool isCurrentLoad(const CatalogueLoad &load) const { return load.number == m_loads; }
    // Supersedes every load begun so far (the catalogue is being emptied).
    void endLoads() { ++m_loads; }

    // ---- Xtream Codes (content_repository.cpp)

    // The categories of movies, series or live channels, pseudo-categories first. Without a
    // load, each call is a load of its own.
    QCoro::Task<CategoryList> getCategories(ContentsType type);
    QCoro::Task<CategoryList> getCategories(ContentsType type, CatalogueLoad load);
    // Movies or series, marked from the viewing history.
    QCoro::Task<ContentList> getContents(ContentsType type);
    QCoro::Task<ContentList> getContents(ContentsType type, CatalogueLoad load);
    QCoro::Task<ChannelList> getChannels();
    QCoro::Task<ChannelList> getChannels(CatalogueLoad load);
    // A channel's guide; nothing when the server has none for it or on a failure.
    QCoro::Task<std::optional<ProgramGuide>> getPrograms(QString streamId);
    // The same for a channel record: an M3U playlist's channel answers from the stored XMLTV
    // guide (by its tvg-id, else its name), in the same shape.
    QCoro::Task<std::optional<ProgramGuide>> getPrograms(ChannelPtr channel);
    // The server's details of a movie (type movie) or a series (any other type); empty on failure.
    QCoro::Task<DetailsReply> getDetails(ContentsType type, QString id);

    // ---- M3U playlists and the catalogue cache (content_repository.cpp)

    // The whole catalogue of an M3U playlist; empty lists on a failure.
    QCoro::Task<M3uCatalogue> parseM3U(QString url);
    QCoro::Task<M3uCatalogue> parseM3U(QString url, CatalogueLoad load);
    // The cache entry of a kind of list, after the freshness rule of the shared stamp.
    SavedData getSavedData(ContentsType type, bool categories);
    // Reload: empties the catalogue entries of the current playlist box.
    void clearLocalContentsData();

    // ---- Programme guides of M3U playlists (content_repository.cpp)

    // Downloads the guides an M3U playlist's header names and stores them for that playlist as
    // they arrive, read on a guide thread; skipped while the stored guide is less than a day old
    // and the catalogue came from a fresh cache. A guide that cannot be had or read whole leaves
    // the stored one.
    QCoro::Task<> refreshGuide(QString playlistUrl, QStringList guideUrls, bool fresh);
    // The whole guide of the load's Xtream Codes account (its "xmltv.php"), stored as an M3U
    // playlist's guides are, at most once a day.
    QCoro::Task<> refreshAccountGuide(CatalogueLoad load);
    // Removes, on the guide thread, the stored guides of playlists not among `playlists` (the
    // device's playlists: M3U lists and Xtream Codes accounts alike). The number removed, or
    // nothing when it failed or stopped.
    QFuture<std::optional<int>> pruneGuides(const PlayListModels &playlists);
    // The guide file in the data folder.
    QString guidePath() const;
    // The interface thread's reading connection to the stored guides, and the number in it of
    // the guide of the playlist loaded (0 while it has none).
    const Xmltv::Store &guideStore() { return guideLookup(); }
    qint64 currentGuideId() { return guideLookup().guideId(m_guideKey); }
    // The name the guide of the playlist loaded is stored under.
    QString currentGuideKey() const { return m_guideKey; }
    // The stored guides under the name of a playlist (a hash of its address, so no credentials
    // it may hold are written beside the programmes).
    static QString guideKey(const QString &playlistUrl);

private:
    struct FetchedList
    {
        bool ok{false};
        bool fromServer{false};
        QString key;
        QByteArray body; // the server's reply
        BoxValue cached; // or the cached text (UTF-8), read on the worker
    };

    QCoro::Task<FetchedList> fetchList(const CatalogueLoad &load, ContentsType type, bool categories,
                                       QUrl url);
    // A list from the load's cache or the server, read on a worker by `parse` (given the reply and
    // the history marks of `type`, read once the list is had; none for categories); a fresh
    // reply is cached in the load's box. Nothing on a failure. `what` names the records in the
    // note about skipped ones.
    template <typename List, typename Parse>
    QCoro::Task<std::optional<List>> readList(CatalogueLoad load, ContentsType type, bool categories,
                                              QString action, Parse parse, const char *what);
    static XtreamClient::HistoryMarks historyMarks(const Box &box, ContentsType type);
    // The current box, API prefix and freshness, without superseding any load.
    CatalogueLoad currentLoad();
    CategoryList pseudoCategories(ContentsType type) const;
    Xmltv::Store &guideLookup();

    StorageRepository &m_storage;
    UtilRepository &m_util;
    PlaylistRepository &m_playlists;
    HttpClient m_http;
    QString m_dataDirectory;
    QString m_guideKey;                          // the M3U playlist loaded last
    std::unique_ptr<Xmltv::Store> m_guideLookup; // the interface thread's connection
    quint64 m_loads{0};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
    // Set when this repository goes: the guide thread stops what can wait.
    std::shared_ptr<std::atomic<bool>> m_quitting{std::make_shared<std::atomic<bool>>(false)};
    // The guides being downloaded, each fed to the store's reader on the thread of
    // `m_guideThreads` as it arrives; ended when this repository goes, so the reader stops.
    QList<std::weak_ptr<class GuidePieces>> m_guideFeeds;
    QThreadPool m_guideThreads; // last: it waits for its readers before the rest goes
};
