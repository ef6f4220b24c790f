#pragma once

#include "models/playlist_model.h"
#include "shared/net/http_client.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Registry;
class StorageRepository;
class UtilRepository;
class AppShell;

// What the selected playlist makes known to the rest of the program. Replaced by every
// selection (values of an earlier playlist are overwritten, not cleared first).
struct PlaylistSession
{
    QString serverUrl; // scheme "://" host [":" port] of an Xtream Codes server
    QString username;
    QString password;
    QString apiPrefix;          // serverUrl "/player_api.php?username=" user "&password=" password
    qint64 serverTimeOffset{0}; // server clock minus its local "time_now", whole seconds
    QString streamFormat{QStringLiteral("ts")}; // "ts" or "m3u8"
    bool isM3u{false};                          // the selected playlist is handled as an M3U playlist
    int maxConnections{-1}; // "max_connections" of the Xtream login: 0 unlimited, -1 unknown
};

// The Xtream Codes account a playlist address names (its server and credentials), whether or
// not one answers there.
struct PlaylistAccount
{
    QString serverUrl;
    QString username;
    QString password;
    QString apiPrefix;
};

// Turns the device record of the maker's service into playlists and languages, keeps them in
// the core box for offline starts, selects a playlist, tells Xtream Codes accounts from M3U
// playlists, and adds and deletes playlists through the service.
//
// It announces what happened with its signals and knows nothing of the state holders: the
// registry set-up connects them (synchronously, so each effect happens where it is announced)
// and tells it what the playlist holder has published (setPublished).
class PlaylistRepository : public QObject
{
    Q_OBJECT
public:
    explicit PlaylistRepository(Registry &registry);
    ~PlaylistRepository() override;

    // Fetches the device record and goes on with the received or the stored data. Never fails.
    QCoro::Task<> load();
    // Goes on with the stored device data; without any, tells the user the server is out of reach.
    QCoro::Task<> loadLocalContents();
    // Stores and publishes languages and playlists, then selects the remembered playlist.
    QCoro::Task<> loadData(bool fromStore, QJsonObject responseData = {});
    // Selects a playlist ("" = the remembered one) and starts loading its catalogue. With
    // `fromStart`, the home screen replaces the splash screen 5 s later.
    QCoro::Task<> select(QString id, bool fromStart);
    void setStreamFormat(const QString &url);
    // True when the address belongs to a working Xtream Codes account.
    QCoro::Task<bool> checkIsXtreme(QString url);
    // The account checkIsXtreme() logs in to for an address.
    static PlaylistAccount accountOf(const QString &url);
    // Logs in with the current API prefix; keeps the clock offset and publishes the expiry.
    QCoro::Task<bool> login();
    QCoro::Task<bool> addPlaylist(QString name, QString url);
    QCoro::Task<bool> deletePlaylist(QString id);

    const PlaylistSession &session() const { return m_session; }
    const QString &serverUrl() const { return m_session.serverUrl; }
    const QString &username() const { return m_session.username; }
    const QString &password() const { return m_session.password; }
    const QString &apiPrefix() const { return m_session.apiPrefix; }
    qint64 serverTimeOffset() const { return m_session.serverTimeOffset; }
    int maxConnections() const { return m_session.maxConnections; }
    const QString &streamFormat() const { return m_session.streamFormat; }
    bool isM3u() const { return m_session.isM3u; }

    // The delay between the start of a load and the home screen (5 s); tests shorten it.
    void setHomeDelay(std::chrono::milliseconds delay) { m_homeDelay = delay; }

    // The list and the selection the playlist holder has published last; selections, additions
    // and deletions start from them.
    void setPublished(PlayListModels playlists, std::optional<QString> selectedId);

signals:
    // A new list of the device's playlists to publish.
    void playlistsChanged(const PlayListModels &playlists);
    // The playlist this repository has just selected (at start-up), to publish as selected.
    void playlistSelected(const QString &id);
    // Another playlist should be selected, as if the user had chosen it.
    void selectionWanted(const QString &id);
    // The shown catalogue belongs to no selected playlist any more.
    void catalogueCleared();
    // The selected playlist's catalogue should be loaded: an Xtream Codes account's (empty
    // address) or the M3U playlist at `m3uUrl`.
    void catalogueWanted(const QString &m3uUrl);
    // The account's expiry as the login read it ("" when unlimited).
    void expiryRead(const QString &expireAt);

private:
    QString endpoint(const char *name) const;
    // Posts to an add/remove endpoint; the reply when the service accepted the request.
    QCoro::Task<std::optional<QJsonObject>> postAccepted(const char *name, QJsonObject body);
    PlayListModels currentPlaylists() const;
    void restoreLanguage(const QJsonArray &languages);

    Registry &m_registry;
    StorageRepository &m_storage;
    UtilRepository &m_util;
    HttpClient m_http;
    PlaylistSession m_session;
    PlayListModels m_published;
    std::optional<QString> m_publishedSelection;
    quint64 m_selections{0}; // counts the selections begun
    std::chrono::milliseconds m_homeDelay{5000};
    // Lets a pending wait notice that the repository went away (tests tear registries down).
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
