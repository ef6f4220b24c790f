#pragma once

#include <QProcess>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Runs the real qev-provider for a test: `--port 0 --data <dir>`, reads the port from its
// first line, and stops it when destroyed. Every provider started this way shares one media
// cache under the build folder, so ffmpeg runs once per build, not once per test.
class ProviderProcess
{
public:
    // The stock Xtream Codes account and a few ids that exist in every catalogue size.
    static constexpr const char *demoUser = "demo";
    static constexpr const char *demoPassword = "demo";
    static constexpr int firstChannelId = 1;   // archived (catch-up) channel
    static constexpr int secondChannelId = 2;  // no archive
    static constexpr int firstMovieId = 10001; // extension "mkv": two audio, two subtitle tracks
    static constexpr int firstSeriesId = 5001;
    static constexpr int firstEpisodeId = 1000011; // series 5001, season 1, episode 1, "mp4"

    ProviderProcess() = default;
    ~ProviderProcess();
    ProviderProcess(const ProviderProcess &) = delete;
    ProviderProcess &operator=(const ProviderProcess &) = delete;

    // Starts the provider. With an empty dataDir it gets a temporary folder of its own;
    // `extraArguments` go on the command line as they are (e.g. {"--catalogue-size", "5"}).
    // Returns false (with the reason in errorString()) when it did not come up in time.
    bool start(const QString &dataDir = {}, const QStringList &extraArguments = {}, int timeoutMs = 30000);
    // Stops it (SIGTERM, then kill); safe to call twice.
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT", no trailing slash.
    QString baseUrl() const;
    // The SERVICE_BASE_URL value for the player: baseUrl() + "/api/".
    QString serviceBaseUrl() const { return baseUrl() + "/api/"; }
    // The demo account as the player's playlist address (Xtream Codes get.php).
    QString xtreamPlaylistUrl(const QString &output = "ts") const;
    // A plain M3U address (no credentials in it, so the player treats it as M3U).
    QString m3uPlaylistUrl() const { return baseUrl() + "/m3u/demo.m3u"; }
    QString dataDir() const { return m_dataDir; }
    // The play requests (stream, file and catch-up targets with their queries) the provider
    // has answered, oldest first; with `clear` it forgets them afterwards. Empty on failure.
    QStringList playRequests(bool clear = false) const;
    // A control request ("/control/...?..."), its JSON answer; empty on failure.
    QJsonObject control(const QString &target) const;
    // The paths of the live MPEG-TS streams the provider is sending now.
    QStringList openStreams() const;
    // The records of a /control/requests answer: {"target", "path", "user_agent", "referer"}.
    static QJsonArray requestsOf(const std::string &body);
    QString errorString() const { return m_error; }

    static QString executable();
    static QString sharedMediaCache();

private:
    std::unique_ptr<QProcess> m_process{};
    std::unique_ptr<QTemporaryDir> m_tempDir{};
    QString m_dataDir{};
    QString m_error{};
    int m_port{0};
};
