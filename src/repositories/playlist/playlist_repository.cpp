/*
 * Takes the device's playlists from the service's device record through to a selected, logged-in
 * playlist. load() posts the device record and passes its "data" object to loadData(); a failed or
 * malformed reply falls back to loadLocalContents(), which replays the copies kept in the core
 * box. loadData() applies the languages, announces the playlist list, waits for the holder to
 * publish it back through setPublished(), then calls select(). select() opens the playlist's box,
 * tells an Xtream login from an M3U address and asks for its catalogue. Each coroutine copies
 * m_alive into a weak pointer and stops after a wait if the repository is gone, and m_selections
 * lets a newer select() overrule an older one.
 */
#include "repositories/playlist/playlist_repository.h"

#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/service_api.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "shared/utils/app_shell.h"
#include "shared/utils/language_strings.h"
#include "shared/utils/logging.h"
#include "shared/utils/panel_values.h"
#include "shared/utils/url_parts.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Numbers are written as their digits; absent and null give "".
QString textOf(const QJsonValue &value)
{
    // Strings pass through, integral numbers become their digits, booleans become "true" or
    // "false", and arrays, objects, null and absent values give an empty string.
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        // A number past qint64 (or not finite) is as good as absent: no field here holds one.
        const double number = value.toDouble();
        // An integral value becomes plain digits, so 42.0 gives "42". Any other finite value below
        // 2^63 in magnitude is written in its shortest round-trip form.
        if (const std::optional<qint64> whole = PanelValues::wholeNumber(number))
            return QString::number(*whole);
        if (!std::isfinite(number) || std::fabs(number) >= 9223372036854775808.0)
            return {};
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    default:
        return {};
    }
}

// Empty text means nothing is stored and gives no list. Text that does not parse, or parses to
// something other than an array, throws, and loadData() catches this and stops without publishing.
std::optional<QJsonArray> storedArray(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        throw std::runtime_error("stored list is not a JSON array");
    return document.array();
}

// Single-line JSON, the form the lists are kept in within the core box.
QString compact(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Zones lie between UTC-12 and UTC+14, so a server's wall clock read in the local zone is at
// most 26 hours off its true time; an hour more allows for a clock set a little wrong. A larger
// offset is a broken server clock: it is ignored (times are read as the local wall clock), since
// clamping would shift every guide time and archive address by a wrong amount just the same.
constexpr qint64 maxServerTimeOffset = 27 * 3600;

// Rounds toward negative infinity rather than toward zero. For example, -1500 ms gives -((1500 +
// 999) / 1000) = -2, while 1500 ms gives 1.
qint64 floorSeconds(qint64 msecs)
{
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

} // namespace

// The registry must already hold StorageRepository, UtilRepository and Settings, since references
// to them are kept for the object's lifetime. The HTTP client takes its limits from the settings.
PlaylistRepository::PlaylistRepository(Registry &registry)
    : m_registry(registry), m_storage(registry.get<StorageRepository>()),
      m_util(registry.get<UtilRepository>()), m_http(registry.get<Settings>().httpLimits())
{}

// The coroutines test alive.expired(), which turns true when m_alive itself is destroyed along
// with the object.
PlaylistRepository::~PlaylistRepository()
{
    *m_alive = false;
}

// Reads the base address from the settings on every call, so a changed base URL applies to the
// next request.
QString PlaylistRepository::endpoint(const char *name) const
{
    return ServiceApi(m_registry.get<Settings>().serviceBaseUrl).endpointUrl(name).toString();
}

PlayListModels PlaylistRepository::currentPlaylists() const
{
    return m_published;
}

void PlaylistRepository::setPublished(PlayListModels playlists, std::optional<QString> selectedId)
{
    m_published = std::move(playlists);
    m_publishedSelection = std::move(selectedId);
}

// The weak pointer is taken before the first co_await, because after the await the object may no
// longer exist.
QCoro::Task<> PlaylistRepository::load()
{
    const std::weak_ptr<bool> alive = m_alive;
    const SessionValues &values = m_util.session();
    const HttpResult reply = co_await m_http.postJson(
        QUrl(endpoint(ServiceApi::playlistInformation)),
        ServiceApi::deviceRecordBody(values.deviceId, m_registry.get<Settings>().appVersion));
    if (alive.expired())
        co_return;

    // A transport failure, a body that is not a JSON object and a missing or non-object "data" all
    // lead to the same offline fallback.
    const auto object = reply.ok ? reply.jsonObject() : std::nullopt;
    const QJsonValue data = object ? object->value("data"_L1) : QJsonValue();
    if (!data.isObject()) {
        co_await loadLocalContents();
        co_return;
    }
    const QJsonObject record = data.toObject();

    // Both values are held in the session in any case, but they are saved to the core box only
    // when non-empty. This keeps an earlier stored copy from being overwritten with nothing.
    SessionValues &session = m_util.session();
    session.deviceKey = textOf(record.value("device_key"_L1));
    if (!session.deviceKey.isEmpty())
        m_storage.saveCoreData(u"device-key"_s, session.deviceKey);

    // A null or absent "mac_address" falls back to the device id in lower case. For example,
    // device id "AB:CD" gives "ab:cd".
    const QJsonValue address = record.value("mac_address"_L1);
    session.deviceAddress =
        address.isNull() || address.isUndefined() ? session.deviceId.toLower() : textOf(address);
    if (!session.deviceAddress.isEmpty())
        m_storage.saveCoreData(u"mac-address"_s, session.deviceAddress);

    co_await loadData(false, record);
}

// The stored "playlists" text decides whether an offline start is possible. Without it, the user
// gets a toast and no playlist is published.
QCoro::Task<> PlaylistRepository::loadLocalContents()
{
    if (m_storage.getCoreData(u"playlists"_s).isEmpty()) {
        m_registry.get<AppShell>().showToast(u"Failed to connect server"_s);
        co_return;
    }
    m_util.session().deviceAddress = m_storage.getCoreData(u"mac-address"_s);
    co_await loadData(true);
}

// The codes are compared in lower case, so a stored "DE" matches a record with code "de" and is
// kept as "de". An empty or unmatched code is replaced by "en" and saved. If the list also lacks
// "en", the session says "en" while the word table stays as it was.
void PlaylistRepository::restoreLanguage(const QJsonArray &languages)
{
    m_storage.saveCoreData(u"languages"_s, compact(languages));

    QString code = m_storage.getCoreData(u"language-code"_s).toLower();
    auto find = [&](const QString &wanted) -> std::optional<QJsonObject> {
        for (const QJsonValue &language : languages) {
            const QJsonObject record = language.toObject();
            if (record.value("code"_L1).toString().toLower() == wanted)
                return record;
        }
        return std::nullopt;
    };
    if (code.isEmpty() || !find(code)) {
        code = u"en"_s;
        m_storage.saveCoreData(u"language-code"_s, code);
    }
    m_util.session().languageCode = code;
    // A list without the chosen language leaves the current word table in place.
    if (const auto record = find(code))
        LanguageStrings::replace(record->value("words"_L1).toObject());
}

// With fromStore, the given record is ignored and rebuilt from the two stored arrays under the
// same keys the service uses. Any throw in the try block ends the load without publishing or
// selecting anything.
QCoro::Task<> PlaylistRepository::loadData(bool fromStore, QJsonObject responseData)
{
    const std::weak_ptr<bool> alive = m_alive;
    PlayListModels playlists;
    bool hasUrls = false;
    try {
        QJsonObject record = responseData;
        if (fromStore) {
            record = {};
            if (const auto languages = storedArray(m_storage.getCoreData(u"languages"_s)))
                record.insert(u"languages"_s, *languages);
            if (const auto urls = storedArray(m_storage.getCoreData(u"playlists"_s)))
                record.insert(u"urls"_s, *urls);
        }

        // A null list counts as absent: the service sends "languages": null and "urls": null
        // for devices without any.
        const QJsonValue languages = record.value("languages"_L1);
        if (!languages.isUndefined() && !languages.isNull()) {
            if (!languages.isArray())
                throw std::runtime_error("\"languages\" is not a list");
            restoreLanguage(languages.toArray());
        }

        // hasUrls becomes true for any list, even an empty one. In that case an empty list is
        // announced and select() then returns at once because nothing is published.
        const QJsonValue urls = record.value("urls"_L1);
        if (!urls.isUndefined() && !urls.isNull()) {
            if (!urls.isArray())
                throw std::runtime_error("\"urls\" is not a list");
            const QJsonArray list = urls.toArray();
            for (const QJsonValue &item : list) {
                const QJsonObject entry = item.toObject();
                // Only entries whose "url" contains "http" anywhere are offered; others are
                // skipped silently.
                if (!entry.value("url"_L1).toString().contains("http"_L1))
                    continue;
                // One record the service got wrong does not hide the device's other playlists.
                try {
                    playlists.append(PlayListModel::fromJson(entry));
                } catch (const std::exception &error) {
                    qCWarning(lcPlaylist, "skipping a playlist record: %s", error.what());
                }
            }
            // The whole received list is stored, including entries skipped above. The next offline
            // start therefore applies the same filtering again.
            m_storage.saveCoreData(u"playlists"_s, compact(list));
            hasUrls = true;
        }
    } catch (const std::exception &error) {
        qCWarning(lcPlaylist, "device record: %s", error.what());
        co_return;
    }
    if (!hasUrls)
        co_return;

    emit playlistsChanged(playlists);
    // Longer than the holder's 50 ms, so the selection finds the new list published.
    co_await QCoro::sleepFor(100ms);
    if (alive.expired())
        co_return;
    co_await select(QString(), true);
}

// The id falls back to the remembered playlist id and then to the first published playlist. An id
// that matches no playlist also ends on the first one.
QCoro::Task<> PlaylistRepository::select(QString id, bool fromStart)
{
    const std::weak_ptr<bool> alive = m_alive;
    const PlayListModels playlists = currentPlaylists();
    if (playlists.isEmpty())
        co_return;

    QString wanted = id;
    if (wanted.isEmpty()) {
        wanted = m_storage.getCoreData(u"recent-playlist-id"_s);
        if (wanted.isEmpty())
            wanted = playlists.first().id;
    }
    auto chosen = std::find_if(playlists.cbegin(), playlists.cend(),
                               [&](const PlayListModel &p) { return p.id == wanted; });
    const PlayListModel playlist = chosen != playlists.cend() ? *chosen : playlists.first();

    // A later selection supersedes this one: from then on this one starts no catalogue load
    // and changes no value of the selected playlist.
    const quint64 selection = ++m_selections;
    const auto superseded = [&] { return alive.expired() || selection != m_selections; };
    // The stream format and the remembered id are set before the box opens, so they change even if
    // opening fails or the call is later superseded.
    setStreamFormat(playlist.url);
    m_storage.saveCoreData(u"recent-playlist-id"_s, playlist.id);
    bool opened = true;
    try {
        co_await m_storage.initDataStroage(playlist.id);
    } catch (const std::exception &error) {
        // Loading now would read and write another playlist's box; the user can still pick
        // another playlist from the home screen.
        qCWarning(lcPlaylist, "cannot open the box of playlist %s: %s", qPrintable(playlist.id),
                  error.what());
        opened = false;
    }
    if (alive.expired())
        co_return;
    if (superseded()) {
        // The newer selection loads its own catalogue.
    } else if (!opened) {
        emit catalogueCleared(); // the previous playlist's catalogue is not this one's
    } else {
        if (fromStart)
            emit playlistSelected(playlist.id);

        // checkIsXtreme() overwrites the session's server and credentials before logging in. For
        // this reason the superseded test is repeated after it.
        const bool xtream = co_await checkIsXtreme(playlist.url);
        if (alive.expired())
            co_return;
        if (!superseded()) {
            // An M3U playlist gets offset 0 and connection limit -1, so values left in the session
            // by an earlier Xtream login are not passed on.
            m_session.isM3u = !xtream;
            // The clock offset comes from the Xtream login; an M3U playlist's server clock is unknown.
            m_registry.get<PlayerRepository>().setPlaybackAccount(
                {m_session.serverUrl, m_session.username, m_session.password, m_session.streamFormat,
                 m_session.isM3u, xtream ? m_session.serverTimeOffset : 0,
                 xtream ? m_session.maxConnections : -1});
            // An empty address asks for the Xtream catalogue; otherwise the playlist's own address
            // is the M3U to load.
            emit catalogueWanted(xtream ? QString() : playlist.url);
        }
    }

    // The home screen replaces the splash screen after the delay in every case where the
    // repository still exists, whether or not the box opened or a later selection took over.
    if (fromStart) {
        co_await QCoro::sleepFor(m_homeDelay);
        if (alive.expired())
            co_return;
        m_registry.get<AppShell>().replaceWithHome();
    }
}

// Everything after the first "output=" must equal "hls" or "m3u8" exactly. For example,
// "…&output=hls" gives "m3u8", but "…?output=hls&x=1" yields "hls&x=1" and so "ts". A URL without
// "output=" also gives "ts".
void PlaylistRepository::setStreamFormat(const QString &url)
{
    const qsizetype at = url.indexOf("output="_L1);
    const QString value = at < 0 ? QString() : url.mid(at + 7);
    m_session.streamFormat = value == "hls"_L1 || value == "m3u8"_L1 ? u"m3u8"_s : u"ts"_s;
}

PlaylistAccount PlaylistRepository::accountOf(const QString &url)
{
    PlaylistAccount account;
    QString &server = account.serverUrl;
    QString &username = account.username;
    QString &password = account.password;
    if (url.contains("username="_L1) && url.contains("password="_L1)) {
        const QUrl parsed(url);
        server =
            parsed
                .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .toString();
        // Each key counts with its first value; a later key naming the same field wins.
        QSet<QString> seen;
        // The seen set is case-sensitive, so "USERNAME=x&username=y" sets the user to "y". An
        // empty value still marks its key as seen, so a later non-empty value for the same key is
        // ignored.
        for (const auto &[key, value] : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded)) {
            if (seen.contains(key))
                continue;
            seen.insert(key);
            if (value.isEmpty())
                continue;
            if (key.compare("username"_L1, Qt::CaseInsensitive) == 0)
                username = value;
            else if (key.compare("password"_L1, Qt::CaseInsensitive) == 0)
                password = value;
        }
    } else if (url.contains("/playlist/"_L1)) {
        const QStringList parts = url.split("/playlist/"_L1);
        if (parts.size() >= 2) {
            server = parts.at(0);
            const QStringList credentials = parts.at(1).split(u'/');
            // Path segments carry their text percent-encoded; it is held as plain text.
            username = QUrl::fromPercentEncoding(credentials.at(0).toUtf8());
            password =
                credentials.size() > 1 ? QUrl::fromPercentEncoding(credentials.at(1).toUtf8()) : QString();
        }
    } else {
        server = url;
    }
    // The prefix is built even with empty credentials; login() then simply fails against such a
    // server.
    account.apiPrefix = server + u"/player_api.php?username="_s + UrlParts::queryValue(username) +
                        u"&password="_s + UrlParts::queryValue(password);
    return account;
}

QCoro::Task<bool> PlaylistRepository::checkIsXtreme(QString url)
{
    const PlaylistAccount account = accountOf(url);
    m_session.serverUrl = account.serverUrl;
    m_session.username = account.username;
    m_session.password = account.password;
    m_session.apiPrefix = account.apiPrefix;
    co_return co_await login();
}

// apiPrefix is copied before the request. If select() starts another account meanwhile, the stored
// prefix differs and this reply is dropped.
QCoro::Task<bool> PlaylistRepository::login()
{
    const std::weak_ptr<bool> alive = m_alive;
    const QString apiPrefix = m_session.apiPrefix;
    const HttpResult reply = co_await m_http.get(QUrl(apiPrefix));
    // A reply for an account selected before the current one sets nothing.
    if (alive.expired() || !reply.ok || m_session.apiPrefix != apiPrefix)
        co_return false;
    const auto object = reply.jsonObject();
    if (!object)
        co_return false;
    const QJsonValue userInfo = object->value("user_info"_L1);
    const QJsonValue serverInfo = object->value("server_info"_L1);
    if (!userInfo.isObject() || !serverInfo.isObject())
        co_return false;

    bool isNumber = false;
    // "timestamp_now" is accepted as text or as a number, since textOf() writes both as digits.
    // Anything else fails the login.
    const qint64 serverNow = textOf(serverInfo.toObject().value("timestamp_now"_L1)).toLongLong(&isNumber);
    if (!isNumber)
        co_return false;
    const QJsonValue timeNow = serverInfo.toObject().value("time_now"_L1);
    const std::optional<QDateTime> localNow = PanelValues::readLocalWallClock(timeNow.toString());
    if (!timeNow.isString() || !localNow)
        co_return false;
    // serverNow may be any qint64: compare before subtracting so nothing overflows.
    const qint64 localSeconds = floorSeconds(localNow->toMSecsSinceEpoch());
    // For example, if serverNow is localSeconds + 3600, the offset is 3600. A difference of 200000
    // s lies outside ±97200 s, so the offset becomes 0.
    const bool plausible =
        serverNow >= localSeconds - maxServerTimeOffset && serverNow <= localSeconds + maxServerTimeOffset;
    m_session.serverTimeOffset = plausible ? serverNow - localSeconds : 0;
    // Text or a number; anything else leaves the limit unknown.
    bool isCount = false;
    // "0" gives 0, meaning unlimited. A negative or non-integer value gives -1.
    const int connections = textOf(userInfo.toObject().value("max_connections"_L1)).toInt(&isCount);
    m_session.maxConnections = isCount && connections >= 0 ? connections : -1;

    // Decimal text or an integral JSON number; anything else fails the login.
    const QJsonValue expiry = userInfo.toObject().value("exp_date"_L1);
    QString expireAt;
    if (expiry.isString()) {
        expireAt = expiry.toString();
    } else if (expiry.isDouble()) {
        const double number = expiry.toDouble();
        const std::optional<qint64> whole = PanelValues::wholeNumber(number);
        // 2^53 is the point past which a double no longer holds every integer exactly, so larger
        // expiry numbers are refused.
        if (!whole || std::fabs(number) >= 9007199254740992.0)
            co_return false;
        expireAt = QString::number(*whole);
    } else if (!expiry.isNull() && !expiry.isUndefined()) {
        co_return false;
    }
    // The expiry is announced before it is checked, so an expired account still reports its date.
    // An empty expiry means no limit and logs in.
    emit expiryRead(expireAt);
    if (expireAt.isEmpty())
        co_return true;
    const qint64 expireSeconds = expireAt.toLongLong(&isNumber);
    // Non-integer text fails, as does a time that is not later than now.
    co_return isNumber && (QDateTime::currentSecsSinceEpoch() < expireSeconds);
}

// A reply counts only when it arrives while the repository still exists, parses as an object and
// passes ServiceApi::isSuccessReply().
QCoro::Task<std::optional<QJsonObject>> PlaylistRepository::postAccepted(const char *name, QJsonObject body)
{
    const std::weak_ptr<bool> alive = m_alive;
    const HttpResult reply = co_await m_http.postJson(QUrl(endpoint(name)), body);
    if (alive.expired() || !reply.ok)
        co_return std::nullopt;
    std::optional<QJsonObject> object = reply.jsonObject();
    if (!object || !ServiceApi::isSuccessReply(*object))
        co_return std::nullopt;
    co_return object;
}

// The new model takes its id from the service's reply and its name and address from the arguments.
// If PlayListModel::fromJson() rejects it, the list is left unchanged even though the service
// accepted the playlist.
QCoro::Task<bool> PlaylistRepository::addPlaylist(QString name, QString url)
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QJsonObject> object = co_await postAccepted(
        ServiceApi::addPlaylist, ServiceApi::addPlaylistBody(m_util.session().deviceAddress, name, url));
    if (alive.expired() || !object)
        co_return false;
    try {
        const PlayListModel added = PlayListModel::fromJson(
            QJsonObject{{u"id"_s, object->value("id"_L1)}, {u"name"_s, name}, {u"url"_s, url}});
        PlayListModels playlists = currentPlaylists();
        playlists.append(added);
        emit playlistsChanged(playlists);
    } catch (const std::exception &error) {
        qCWarning(lcPlaylist, "added playlist unusable: %s", error.what());
        co_return false;
    }
    co_return true;
}

// The order is service first, then the local box, then the list. An id missing from the published
// list returns false after the service and the box have already dropped it.
QCoro::Task<bool> PlaylistRepository::deletePlaylist(QString id)
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QJsonObject> accepted = co_await postAccepted(
        ServiceApi::removePlaylist, ServiceApi::removePlaylistBody(m_util.session().deviceAddress, id));
    if (alive.expired() || !accepted)
        co_return false;
    try {
        co_await m_storage.removePlaylistBox(id);
    } catch (const std::exception &error) {
        qCWarning(lcPlaylist, "emptying the box of %s: %s", qPrintable(id), error.what());
        co_return false;
    }
    if (alive.expired())
        co_return false;

    PlayListModels playlists = currentPlaylists();
    const auto found = std::find_if(playlists.cbegin(), playlists.cend(),
                                    [&](const PlayListModel &p) { return p.id == id; });
    if (found == playlists.cend())
        co_return false;
    const qsizetype index = found - playlists.cbegin();

    // A selected playlist hands over to its previous neighbour, or to the second when it is the
    // first one. For example, with [A, B, C], deleting A selects B and deleting C selects B.
    // Deleting the only playlist clears the catalogue.
    if (m_publishedSelection == id) {
        if (playlists.size() == 1)
            emit catalogueCleared();
        else
            emit selectionWanted(playlists.at(index == 0 ? 1 : index - 1).id);
    }
    playlists.removeAt(index);
    emit playlistsChanged(playlists);
    // True only if the repository still exists once the 300 ms wait is over.
    co_await QCoro::sleepFor(300ms);
    co_return !alive.expired();
}
