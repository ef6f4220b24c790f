#pragma once

#include "shared/net/http_limits.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <optional>

// The program's settings: the keys of the ".env" configuration file, each overridable by an
// environment variable of the same name, plus the data directory chosen at start-up.
struct Settings
{
    static constexpr auto defaultAlphabet = "Qm3ZaT7xKp1LbV9cNw5RdY2eHs8FfJ4gUt0XhC6iGrBjEvMkOqSlDnAoPyIuWz";

    QString appVersion{QStringLiteral("null")};
    QString serviceBaseUrl{QStringLiteral("http://127.0.0.1:8765/api/")};
    QString playlistPageUrl{QStringLiteral("http://127.0.0.1:8765")};
    QString trailerSiteUrl{QStringLiteral("https://www.youtube.com")};
    QString scramblerAlphabet{QString::fromLatin1(defaultAlphabet)};
    QString defaultLockCode{QStringLiteral("7391")};
    // Time limit of each service and Xtream Codes request for its connection and the first
    // byte of the reply, in seconds; 0 turns it off.
    int requestTimeoutSeconds{15};
    // Once a reply has begun, how long it may go on with less than a kilobyte arriving, in
    // seconds; 0 turns it off.
    int replyStallSeconds{60};
    // The largest reply of a catalogue list, a playlist or a guide, and of any other request
    // (a login, details), in MiB.
    int listReplyLimitMegabytes{1024};
    int replyLimitMegabytes{16};
    // Whether a channel's neighbour plays ahead, unseen, on a second connection to the panel:
    // "auto" (Xtream accounts that allow two connections or more), "on" (M3U lists too) or
    // "off". Any other value counts as "auto".
    QString prebufferChannels{QStringLiteral("auto")};
    // How far a paused live channel can fall behind the broadcast, in minutes (at least 1).
    int timeshiftMinutes{30};
    // Where recordings are written; empty means the user's videos folder + "/QEV Player".
    QString recordingsDirectory;
    QString dataDirectory;

    std::chrono::milliseconds requestTimeLimit() const { return std::chrono::seconds(requestTimeoutSeconds); }
    // The limits above for the program's HTTP clients.
    HttpLimits httpLimits() const
    {
        return HttpLimits{requestTimeLimit(), std::chrono::seconds(replyStallSeconds),
                          qint64(listReplyLimitMegabytes) << 20, qint64(replyLimitMegabytes) << 20};
    }

    // Reads a key=value file. Blank lines and lines starting with "#" are skipped; values may be
    // quoted. Returns nothing when the file cannot be read.
    static std::optional<QHash<QString, QString>> readEnvFile(const QString &path);

    // Builds settings from the file's keys, with environment variables taking precedence.
    // A missing "APP_VERSION" gives "null".
    static Settings fromValues(const QHash<QString, QString> &fileValues, bool useEnvironment = true);

    // True when the alphabet holds the 62 letters and digits, each exactly once.
    static bool isValidAlphabet(const QString &alphabet);
};
