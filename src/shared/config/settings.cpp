/*
 * Turns a key=value file and the process environment into a Settings value, and checks a scrambler
 * alphabet. readEnvFile parses the file into a hash of raw strings. fromValues then looks up each
 * key, preferring an environment variable when asked to, and converts the numeric and choice keys.
 * A value that fails its check leaves the member's default in place. isValidAlphabet stands apart
 * from the other two.
 */
#include "shared/config/settings.h"

#include <QFile>
#include <QSet>

std::optional<QHash<QString, QString>> Settings::readEnvFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives nullopt, which callers can tell apart from a readable
    // file with no keys (an empty hash).
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    QHash<QString, QString> values;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no '=' (index -1) and lines that begin with it, such as "=x", since
        // their key would be empty.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // Strips quotes only when both ends hold the same quote, so 'abc' becomes abc while 'abc"
        // and a lone quote stay as written.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // For a repeated key, the later line wins.
        values.insert(key, value);
    }
    return values;
}

Settings Settings::fromValues(const QHash<QString, QString> &fileValues, bool useEnvironment)
{
    // An environment variable that is set wins even when it is empty. A key found in neither
    // source leaves the target unchanged, so the member's default survives.
    auto pick = [&](const char *key, QString &target) {
        const QString name = QString::fromLatin1(key);
        if (useEnvironment && qEnvironmentVariableIsSet(key))
            target = qEnvironmentVariable(key);
        else if (fileValues.contains(name))
            target = fileValues.value(name);
    };
    Settings settings;
    pick("APP_VERSION", settings.appVersion);
    pick("SERVICE_BASE_URL", settings.serviceBaseUrl);
    pick("PLAYLIST_PAGE_URL", settings.playlistPageUrl);
    pick("TRAILER_SITE_URL", settings.trailerSiteUrl);
    pick("SCRAMBLER_ALPHABET", settings.scramblerAlphabet);
    pick("DEFAULT_LOCK_CODE", settings.defaultLockCode);
    QString timeout;
    pick("REQUEST_TIMEOUT_SECONDS", timeout);
    bool isNumber = false;
    // An empty or missing value fails toInt, so the timeout stays at 15.
    const int seconds = timeout.toInt(&isNumber);
    // A value that is no whole number of seconds, or a negative one, keeps the default.
    if (isNumber && seconds >= 0)
        settings.requestTimeoutSeconds = seconds;
    QString stall;
    pick("REPLY_STALL_SECONDS", stall);
    const int stallSeconds = stall.trimmed().toInt(&isNumber);
    if (isNumber && stallSeconds >= 0)
        settings.replyStallSeconds = stallSeconds;
    // Sizes are whole MiB from 1; anything else keeps the default.
    const auto pickMegabytes = [&](const char *key, int &target) {
        QString text;
        pick(key, text);
        bool isCount = false;
        const int megabytes = text.trimmed().toInt(&isCount);
        if (isCount && megabytes >= 1)
            target = megabytes;
    };
    pickMegabytes("LIST_REPLY_LIMIT_MB", settings.listReplyLimitMegabytes);
    pickMegabytes("REPLY_LIMIT_MB", settings.replyLimitMegabytes);
    QString prebuffer;
    pick("PREBUFFER_CHANNELS", prebuffer);
    // Matching ignores case and surrounding space, so " ON " gives "on". Anything else, "auto"
    // included, keeps the default "auto".
    prebuffer = prebuffer.trimmed().toLower();
    if (prebuffer == QLatin1String("on") || prebuffer == QLatin1String("off"))
        settings.prebufferChannels = prebuffer;
    QString timeshift;
    pick("TIMESHIFT_MINUTES", timeshift);
    const int minutes = timeshift.trimmed().toInt(&isNumber);
    // Anything but a whole number of minutes from 1 keeps the default.
    if (isNumber && minutes >= 1)
        settings.timeshiftMinutes = minutes;
    pick("RECORDINGS_DIR", settings.recordingsDirectory);
    settings.recordingsDirectory = settings.recordingsDirectory.trimmed();
    return settings;
}

bool Settings::isValidAlphabet(const QString &alphabet)
{
    // Size counts UTF-16 units. 26 + 26 + 10 = 62, so a valid alphabet uses every allowed
    // character exactly once.
    if (alphabet.size() != 62)
        return false;
    QSet<QChar> seen;
    for (QChar c : alphabet) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!allowed || seen.contains(c))
            return false;
        seen.insert(c);
    }
    return true;
}
