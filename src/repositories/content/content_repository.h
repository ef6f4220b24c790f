#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "repositories/content/catalogue_cache.h"
#include "repositories/content/details_reply.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/xtream_client.h"
#include "shared/net/http_client.h"
#include "shared/utils/contents_type.h"

#include <QCoroTask>
#include <QString>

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

private:
    struct FetchedList
    {
        bool ok{false};
        bool fromServer{false};
        QString key;
        QByteArray body;   // the server's reply
        QByteArray cached; // or the cached text (UTF-8)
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

    StorageRepository &m_storage;
    UtilRepository &m_util;
    PlaylistRepository &m_playlists;
    HttpClient m_http;
    quint64 m_loads{0};
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
