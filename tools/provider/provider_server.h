#pragma once

#include "catalogue.h"
#include "device_store.h"
#include "faults.h"
#include "media_library.h"
#include "scrambler.h"

#include <httplib.h>

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <optional>
#include <string>

// The HTTP face of the provider: the maker's service under "/api/", the Xtream Codes player
// API, M3U lists, play addresses, catch-up, artwork and a few pages for people.
class ProviderServer
{
public:
    struct Account
    {
        QString username;
        QString password;
        std::optional<qint64> expiry; // none: never expires
    };

    struct Options
    {
        QString dataDir;
        QString mediaDir;
        // Channels, movies and series.
        int channelCount{40};
        int movieCount{40};
        int seriesCount{40};
        QByteArray alphabet{Scrambler::defaultAlphabet};
        QVector<Account> accounts;
        QVector<Faults::Fault> faults;
        // Served at /m3u/demo.m3u instead of the catalogue's list, which new devices get first.
        QString m3uFile;
        // New devices start without playlists.
        bool bareDevices{false};
        // New devices have the M3U playlist first (always so with an m3uFile).
        bool m3uFirst{false};
        // Live MPEG-TS pacing: above 0, a stream starts with this many seconds at once and then
        // follows the clock byte by byte, as panels send; otherwise whole segments, one ahead.
        double liveBurstSeconds{0};
    };

    explicit ProviderServer(Options options);
    ~ProviderServer();

    // Binds 127.0.0.1 on the port (0: any free one); returns the port or -1.
    int bind(int port);
    QString baseUrl() const;
    // Builds the catalogue for the bound address and serves until stop().
    bool serve();
    void stop();

private:
    void installRoutes();
    const Account *account(const std::string &user, const std::string &password) const;
    const Account *account(const httplib::Request &request) const;

    void serviceInformation(const httplib::Request &request, httplib::Response &response);
    void serviceAddPlaylist(const httplib::Request &request, httplib::Response &response);
    void serviceRemovePlaylist(const httplib::Request &request, httplib::Response &response);
    void serviceChangePin(const httplib::Request &request, httplib::Response &response);
    void playerApi(const httplib::Request &request, httplib::Response &response);
    void m3uList(const httplib::Request &request, httplib::Response &response, const Account &account,
                 bool hls);
    void liveStream(const httplib::Request &request, httplib::Response &response);
    // `path` names the stream among the open ones (/control/streams).
    void sendLiveTransportStream(const httplib::Request &request, httplib::Response &response);
    // The same paced as panels send: `burstMs` of the stream at once, then the clock's rate.
    void sendLiveInBurst(httplib::Response &response, int burstMs, const std::shared_ptr<void> &open);
    void guardedStream(const httplib::Request &request, httplib::Response &response);
    void hlsSegment(const httplib::Request &request, httplib::Response &response);
    void vodFile(const httplib::Request &request, httplib::Response &response, bool movie);
    void timeshift(const httplib::Request &request, httplib::Response &response);
    // Catch-up of M3U entries: the archive of a channel, asked for by any of the addresses its
    // entry's catch-up mode makes. Each request is recorded (see /control/requests).
    void xmltvGuide(const httplib::Request &request, httplib::Response &response);
    void catchUp(const httplib::Request &request, httplib::Response &response, const std::string &user,
                 const std::string &password, int channelId, std::optional<qint64> start, bool playlist);
    void artwork(const httplib::Request &request, httplib::Response &response);
    void faultControl(const httplib::Request &request, httplib::Response &response);
    void requestsControl(const httplib::Request &request, httplib::Response &response);
    void streamsControl(const httplib::Request &request, httplib::Response &response);
    void accountControl(const httplib::Request &request, httplib::Response &response);
    void liveControl(const httplib::Request &request, httplib::Response &response);
    // Notes the target of a request for a stream or a file to play.
    void notePlayRequest(const httplib::Request &request);
    bool mediaReady(httplib::Response &response);
    void serveBytes(httplib::Response &response, const QByteArray &data, const char *contentType);
    // A catalogue list (the same bytes every time for an action), gzip-compressed once when
    // the client takes gzip.
    void sendList(const httplib::Request &request, httplib::Response &response, const QString &action,
                  const QByteArray &json);

    Options m_options;
    httplib::Server m_server{};
    Scrambler m_scrambler;
    Faults m_faults{};
    MediaLibrary m_media;
    std::unique_ptr<DeviceStore> m_devices{};
    std::unique_ptr<Catalogue> m_catalogue{};
    QByteArray m_m3uFileText{};
    std::mutex m_gzipMutex{};
    QHash<QString, QByteArray> m_gzipped{};
    std::mutex m_guideMutex{};
    QString m_guideDay{};
    QByteArray m_guide{};
    std::atomic<bool> m_stopping{false};
    // The play requests as they came in, for tests to check.
    struct PlayRequest
    {
        std::string target; // path and query
        std::string path;
        std::string userAgent;
        std::string referrer;
    };
    std::mutex m_playRequestsMutex{};
    // Live MPEG-TS streams being sent now (by path), and how many may be at once (0: any).
    std::mutex m_streamsMutex{};
    std::multiset<std::string> m_openStreams{};
    int m_streamLimit{0};
    // Options::liveBurstSeconds, in milliseconds; /control/streams?burst= changes it.
    std::atomic<int> m_liveBurstMs{0};
    // What the login reports as "max_connections".
    std::atomic<int> m_maxConnections{2};
    std::deque<PlayRequest> m_playRequests{};
    int m_port{-1};
};
