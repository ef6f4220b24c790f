#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "repositories/content/details_reply.h"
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

private:
    struct CachedList
    {
        bool ok{true};
        QString key;
        QString text; // "" when the list must be downloaded
    };
    struct FetchedList
    {
        bool ok{false};
        QString key;
        QByteArray body;   // from the server
        QString cached;    // or from the cache
    };

    CachedList cachedList(ContentsType type, bool categories);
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
