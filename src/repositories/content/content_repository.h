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

    // ---- Xtream Codes (content_repository.cpp)

    // The categories of movies, series or live channels, pseudo-categories first.
    QCoro::Task<CategoryList> getCategories(ContentsType type);
    // Movies or series, marked from the viewing history.
    QCoro::Task<ContentList> getContents(ContentsType type);
    QCoro::Task<ChannelList> getChannels();
    // A channel's guide; nothing when the server has none for it or on a failure.
    QCoro::Task<std::optional<ProgramGuide>> getPrograms(QString streamId);
    // The server's details of a movie (type movie) or a series (any other type); empty on failure.
    QCoro::Task<DetailsReply> getDetails(ContentsType type, QString id);

    // ---- M3U playlists and the catalogue cache (content_repository.cpp)

    // The whole catalogue of an M3U playlist; empty lists on a failure.
    QCoro::Task<M3uCatalogue> parseM3U(QString url);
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
        QByteArray body; // the server's reply
        QString cached;  // or the cached text
    };

    QCoro::Task<FetchedList> fetchList(ContentsType type, bool categories, QUrl url);
    XtreamClient::HistoryMarks historyMarks(ContentsType type) const;
    CategoryList pseudoCategories(ContentsType type) const;

    Registry &m_registry;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    PlaylistRepository &m_playlists;
    HttpClient m_http;
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
