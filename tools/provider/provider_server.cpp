/*
 * Serves three kinds of clients over cpp-httplib on the loopback: the maker's service API, which
 * stores devices in DeviceStore; the Xtream Codes player API and M3U lists built by Catalogue; and
 * media routes fed by MediaLibrary. /control/ routes let a test change faults, stream limits, the
 * live rate and account data while the provider runs. A pre-routing hook records play requests and
 * applies faults before any handler, except on /control/ routes. The order of use is construction
 * (routes, media generation), then bind, then serve, which creates the device store and the
 * catalogue and blocks, then stop() from another thread. Shared state is split across several
 * mutexes (gzip cache, open streams, play requests, guide).
 */
#include "provider_server.h"

#include "png_image.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <iterator>
#include <thread>

namespace {

using namespace std::chrono_literals;

// With a charset the HTTP library leaves JSON uncompressed: it would otherwise answer a client
// that accepts Brotli (as Qt does) with Brotli at its slowest setting, over a minute for a
// 100k-movie list on a busy machine, for nothing on the loopback.
constexpr const char *jsonType = "application/json; charset=utf-8";
constexpr const char *tsType = "video/mp2t";
// Media requests wait this long for the first start's ffmpeg run before giving up.
constexpr auto mediaWait = 120s;

// Compact JSON with the charset type above, so the library never recompresses it.
void sendJson(httplib::Response &response, const QJsonDocument &document, int status = 200)
{
    response.status = status;
    response.set_content(document.toJson(QJsonDocument::Compact).toStdString(), jsonType);
}

void sendJson(httplib::Response &response, const QJsonObject &object, int status = 200)
{
    sendJson(response, QJsonDocument(object), status);
}

// Whether the request's Accept-Encoding takes gzip (named, with a weight above zero).
bool acceptsGzip(const httplib::Request &request)
{
    const QString accepted = QString::fromStdString(request.get_header_value("Accept-Encoding"));
    // Each comma-separated entry is a coding with optional ";name=value" parameters. For example
    // "br, gzip;q=0.5" accepts gzip and "br, gzip;q=0" does not. A wildcard "*" is not counted as
    // gzip.
    for (const QString &entry : accepted.split(u',')) {
        const QStringList parts = entry.split(u';');
        if (parts.first().trimmed().compare(u"gzip", Qt::CaseInsensitive) != 0)
            continue;
        for (const QString &parameter : parts.mid(1)) {
            const QString name = parameter.section(u'=', 0, 0).trimmed();
            if (name.compare(u"q", Qt::CaseInsensitive) == 0 &&
                parameter.section(u'=', 1).trimmed().toDouble() <= 0)
                return false;
        }
        return true;
    }
    return false;
}

void sendText(httplib::Response &response, int status, const char *text)
{
    response.status = status;
    response.set_content(text, "text/plain; charset=utf-8");
}

QString param(const httplib::Request &request, const char *name)
{
    return QString::fromStdString(request.get_param_value(name));
}

// std::nullopt for a body that fails to parse and for valid JSON that is not an object, such as an
// array.
std::optional<QJsonObject> jsonBody(const httplib::Request &request)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Numbers are turned into text, so a MAC address or id sent as a JSON number still works; 12345
// gives "12345". Any other type gives an empty string, which callers treat as missing.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return {};
}

// Formatted in the machine's local time zone.
QString localTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss");
}

void sendError(httplib::Response &response, int status, const QString &message)
{
    sendJson(response, QJsonObject{{"status", "error"}, {"message", message}}, status);
}

// Only the title is HTML-escaped; the body goes in as given, so callers escape anything
// user-supplied in it, as /watch does.
QByteArray htmlPage(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;background:#1b0f1a;color:#eee;margin:40px}"
                          "code{background:#333;padding:2px 6px}a{color:#e0609e}</style></head>"
                          "<body><h1>%1</h1>%2</body></html>")
        .arg(title.toHtmlEscaped(), body)
        .toUtf8();
}

} // namespace

// m_scrambler and m_media are built from m_options, so they rely on m_options being initialised
// before them. The media folder defaults to DIR/media.
ProviderServer::ProviderServer(Options options)
    : m_options(std::move(options)), m_scrambler(m_options.alphabet),
      m_media(m_options.mediaDir.isEmpty() ? QDir(m_options.dataDir).filePath("media") : m_options.mediaDir)
{
    for (const Faults::Fault &fault : m_options.faults)
        m_faults.add(fault);
    // A negative burst becomes 0, which selects whole-segment pacing; 1.5 s becomes 1500 ms.
    m_liveBurstMs = int(std::lround(std::max(0.0, m_options.liveBurstSeconds) * 1000));
    // Live streams and hangs hold a thread each for a long time; keep plenty.
    m_server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    // Idle keep-alive connections end quickly, so stop() never waits long on them.
    m_server.set_keep_alive_timeout(1);
    // A keep-alive connection serves at most 20 requests before it is closed.
    m_server.set_keep_alive_max_count(20);
    // 1 << 20 bytes (1 MiB) caps every request body.
    m_server.set_payload_max_length(1 << 20); // request bodies are small JSON objects
    installRoutes();
    // Generation starts before bind and serve, so a first start's ffmpeg runs while the API
    // already answers.
    m_media.startPreparing();
}

ProviderServer::~ProviderServer()
{
    stop();
}

// Port 0 lets the system choose and returns the chosen port; any other port returns itself on
// success or -1.
int ProviderServer::bind(int port)
{
    if (port == 0)
        m_port = m_server.bind_to_any_port("127.0.0.1");
    else
        m_port = m_server.bind_to_port("127.0.0.1", port) ? port : -1;
    return m_port;
}

QString ProviderServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// The device store and the catalogue are created here, just before listening. Handlers that use
// m_devices or m_catalogue therefore only run after serve() has reached this point.
bool ProviderServer::serve()
{
    QDir().mkpath(m_options.dataDir);
    m_devices = std::make_unique<DeviceStore>(QDir(m_options.dataDir).filePath("provider-state.json"),
                                              baseUrl(), m_options.m3uFirst || !m_options.m3uFile.isEmpty(),
                                              m_options.bareDevices);
    if (!m_options.m3uFile.isEmpty()) {
        QFile file(m_options.m3uFile);
        // An unreadable --m3u-file ends serve() with false before anything listens.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        m_m3uFileText = file.readAll();
    }
    m_catalogue = std::make_unique<Catalogue>(m_options.channelCount, m_options.movieCount,
                                              m_options.seriesCount, baseUrl());
    // Blocks until stop() or a listen failure.
    return m_server.listen_after_bind();
}

// m_stopping is set first so that every streaming loop sees it and ends its response. Both main's
// watcher threads and the destructor call this.
void ProviderServer::stop()
{
    m_stopping = true;
    m_server.stop();
}

// Exact, case-sensitive match on both fields; the pointer refers into m_options.accounts and stays
// valid as long as the server does.
const ProviderServer::Account *ProviderServer::account(const std::string &user,
                                                       const std::string &password) const
{
    for (const Account &candidate : m_options.accounts) {
        if (candidate.username.toStdString() == user && candidate.password.toStdString() == password)
            return &candidate;
    }
    return nullptr;
}

const ProviderServer::Account *ProviderServer::account(const httplib::Request &request) const
{
    return account(request.get_param_value("username"), request.get_param_value("password"));
}

void ProviderServer::installRoutes()
{
    // /control/ requests are neither recorded nor subject to faults, so a test can always switch
    // faults off again.
    m_server.set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &response) {
        if (request.path.rfind("/control/", 0) == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        notePlayRequest(request);
        const auto mode = m_faults.match(request);
        // The request is taken over only when Faults::apply says it answered; otherwise the normal
        // route runs.
        if (mode && Faults::apply(*mode, response, m_stopping))
            return httplib::Server::HandlerResponse::Handled;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Any exception thrown by a handler, for example std::stoi on an id too large for int, becomes
    // a JSON 500 answer.
    m_server.set_exception_handler([](const httplib::Request &, httplib::Response &response,
                                      std::exception_ptr) { sendError(response, 500, "internal error"); });

    m_server.Post("/api/playlist_information",
                  [this](const auto &request, auto &response) { serviceInformation(request, response); });
    m_server.Post("/api/add_playlist",
                  [this](const auto &request, auto &response) { serviceAddPlaylist(request, response); });
    m_server.Post("/api/remove_playlist",
                  [this](const auto &request, auto &response) { serviceRemovePlaylist(request, response); });
    m_server.Post("/api/changeParentPin",
                  [this](const auto &request, auto &response) { serviceChangePin(request, response); });

    m_server.Get("/player_api.php",
                 [this](const auto &request, auto &response) { playerApi(request, response); });
    // Unknown credentials get an empty 401; output=m3u8 or output=hls asks the catalogue for HLS
    // addresses, anything else for plain ones.
    m_server.Get("/get.php", [this](const httplib::Request &request, httplib::Response &response) {
        const Account *found = account(request);
        if (!found)
            return sendText(response, 401, "");
        const QString output = param(request, "output").toLower();
        m3uList(request, response, *found, output == "m3u8" || output == "hls");
    });
    // Without an --m3u-file the list is built for the first stock account, which is the --account
    // one.
    m_server.Get("/m3u/demo.m3u", [this](const httplib::Request &request, httplib::Response &response) {
        if (!m_m3uFileText.isEmpty())
            return serveBytes(response, m_m3uFileText, "audio/x-mpegurl; charset=utf-8");
        m3uList(request, response, m_options.accounts.first(), false);
    });

    // Captures 1 to 4 are user, password, channel id and extension; liveStream reads them by those
    // positions.
    m_server.Get(R"(/live/([^/]+)/([^/]+)/(\d+)\.(ts|m3u8))",
                 [this](const auto &request, auto &response) { liveStream(request, response); });
    m_server.Get(R"(/hls/([^/]+)/([^/]+)/(\d+)/(\d+)\.ts)",
                 [this](const auto &request, auto &response) { hlsSegment(request, response); });
    m_server.Get(R"(/movie/([^/]+)/([^/]+)/(\d+)\.(\w+))",
                 [this](const auto &request, auto &response) { vodFile(request, response, true); });
    m_server.Get(R"(/series/([^/]+)/([^/]+)/(\d+)\.(\w+))",
                 [this](const auto &request, auto &response) { vodFile(request, response, false); });
    m_server.Get("/streaming/timeshift.php",
                 [this](const auto &request, auto &response) { timeshift(request, response); });
    m_server.Get("/guide.xml.gz",
                 [this](const auto &request, auto &response) { xmltvGuide(request, response); });
    m_server.Get("/xmltv.php", [this](const httplib::Request &request, httplib::Response &response) {
        if (!account(request))
            return sendText(response, 401, "");
        xmltvGuide(request, response);
    });
    // Flussonic-style live addresses and their archive files.
    m_server.Get(R"(/fs/([^/]+)/([^/]+)/(\d+)/(?:index\.|mpeg)(m3u8|ts))",
                 [this](const auto &request, auto &response) { liveStream(request, response); });
    // Capture 5 is the start in seconds and capture 6 a duration that is not used; capture 7 picks
    // a playlist or the TS recording.
    m_server.Get(R"(/fs/([^/]+)/([^/]+)/(\d+)/(index|archive)-(\d+)-(\d+)\.(m3u8|ts))",
                 [this](const httplib::Request &request, httplib::Response &response) {
                     catchUp(request, response, request.matches[1], request.matches[2],
                             std::stoi(request.matches[3]), std::stoll(request.matches[5]),
                             request.matches[7] == "m3u8");
                 });
    // Xtream Codes timeshift paths.
    m_server.Get(R"(/timeshift/([^/]+)/([^/]+)/(\d+)/([0-9-]+:[0-9-]+)/(\d+)\.(ts|m3u8))",
                 [this](const httplib::Request &request, httplib::Response &response) {
                     // The start is read in local time, for example "2024-05-01:20-30" style text;
                     // any other shape fails and is refused with 400.
                     const QDateTime start = QDateTime::fromString(QString::fromStdString(request.matches[4]),
                                                                   "yyyy-MM-dd:HH-mm");
                     if (!start.isValid())
                         return sendText(response, 400, "the start is yyyy-MM-dd:HH-mm");
                     catchUp(request, response, request.matches[1], request.matches[2],
                             std::stoi(request.matches[5]), start.toSecsSinceEpoch(),
                             request.matches[6] == "m3u8");
                 });
    // Templates of "default" entries.
    m_server.Get(R"(/catchup/([^/]+)/([^/]+)/(\d+)/(\d+)-\d+\.ts)",
                 [this](const httplib::Request &request, httplib::Response &response) {
                     // Only the first number, the start, is used; the number after the dash is
                     // matched and ignored.
                     catchUp(request, response, request.matches[1], request.matches[2],
                             std::stoi(request.matches[3]), std::stoll(request.matches[4]), false);
                 });
    // The recording behind a catch-up playlist; not a catch-up request of its own.
    m_server.Get(R"(/recording/([^/]+)/([^/]+)/(\d+)\.ts)",
                 [this](const httplib::Request &request, httplib::Response &response) {
                     if (!account(request.matches[1], request.matches[2]))
                         return sendText(response, 401, "unknown account");
                     if (mediaReady(response))
                         serveBytes(response, m_media.archive(), tsType);
                 });
    m_server.Get(R"(/images/(logo|poster|cover|backdrop|still)/(\d+)\.png)",
                 [this](const auto &request, auto &response) { artwork(request, response); });
    m_server.Get("/control/fault",
                 [this](const auto &request, auto &response) { faultControl(request, response); });
    m_server.Get("/control/requests",
                 [this](const auto &request, auto &response) { requestsControl(request, response); });
    m_server.Get("/control/streams",
                 [this](const auto &request, auto &response) { streamsControl(request, response); });
    m_server.Get("/control/account",
                 [this](const auto &request, auto &response) { accountControl(request, response); });
    m_server.Get("/control/live",
                 [this](const auto &request, auto &response) { liveControl(request, response); });
    m_server.Get(Catalogue::guardedPath,
                 [this](const auto &request, auto &response) { guardedStream(request, response); });

    // A static page that takes no input.
    m_server.Get("/mylist", [](const httplib::Request &, httplib::Response &response) {
        const QByteArray page = htmlPage(
            "QEV Player playlists",
            "<p>This is the local QEV provider's stand-in for the playlist management site.</p>"
            "<p>Every device starts with the demo playlists. Add or delete playlists from the player's "
            "<em>Playlists</em> screen; the changes are kept by the provider.</p>"
            "<p>Demo Xtream Codes account: server <code>this address</code>, user <code>demo</code>, "
            "password <code>demo</code>.</p>");
        response.set_content(page.constData(), size_t(page.size()), "text/html; charset=utf-8");
    });
    m_server.Get("/watch", [](const httplib::Request &request, httplib::Response &response) {
        // The v parameter is escaped before it goes into the page, because htmlPage inserts the
        // body as it is.
        const QString code = QString::fromStdString(request.get_param_value("v")).toHtmlEscaped();
        const QByteArray page =
            htmlPage("Trailer", "<p>Trailer <code>" + code + "</code> would play here.</p>");
        response.set_content(page.constData(), size_t(page.size()), "text/html; charset=utf-8");
    });
    // The page lists the addresses for the port bound now, through baseUrl.
    m_server.Get("/", [this](const httplib::Request &, httplib::Response &response) {
        const QString base = baseUrl();
        const QByteArray page = htmlPage(
            "QEV provider",
            QStringLiteral(
                "<ul><li>Service: <code>%1/api/</code></li>"
                "<li>Xtream Codes: <code>%1</code>, user <code>demo</code>, password <code>demo</code></li>"
                "<li>M3U: <a "
                "href=\"%1/get.php?username=demo&amp;password=demo&amp;type=m3u_plus&amp;output=ts\">"
                "get.php</a></li><li><a href=\"%1/mylist\">Playlist page</a></li></ul>")
                .arg(base));
        response.set_content(page.constData(), size_t(page.size()), "text/html; charset=utf-8");
    });
}

// --- the maker's service -----------------------------------------------------------------

void ProviderServer::serviceInformation(const httplib::Request &request, httplib::Response &response)
{
    const auto body = jsonBody(request);
    if (!body)
        return sendError(response, 400, "the body is not a JSON object");
    // The MAC address is nested under data. deviceRecord creates the stock record for a device it
    // has not seen before.
    const QString mac = textOf(body->value("data").toObject().value("mac_address")).trimmed();
    if (mac.isEmpty())
        return sendError(response, 400, "data.mac_address is missing");
    sendJson(response, QJsonObject{{"status", "success"}, {"data", m_devices->deviceRecord(mac)}});
}

void ProviderServer::serviceAddPlaylist(const httplib::Request &request, httplib::Response &response)
{
    const auto body = jsonBody(request);
    if (!body)
        return sendError(response, 400, "the body is not a JSON object");
    const QString mac = textOf(body->value("mac_address")).trimmed();
    const QString name = textOf(body->value("playlist_name")).trimmed();
    const QString url = textOf(body->value("url")).trimmed();
    // Missing fields are answered with HTTP 200 and status "error", unlike the 400 given for a
    // body that is not JSON.
    if (mac.isEmpty() || url.isEmpty())
        return sendJson(response,
                        QJsonObject{{"status", "error"}, {"message", "mac_address and url are required"}});
    m_devices->deviceRecord(mac); // a device seen first here gets its stock record
    const auto id = m_devices->addPlaylist(mac, name, url);
    if (!id)
        return sendJson(response, QJsonObject{{"status", "error"}, {"message", "unknown device"}});
    sendJson(response, QJsonObject{{"status", "success"}, {"id", *id}, {"message", "Playlist added"}});
}

void ProviderServer::serviceRemovePlaylist(const httplib::Request &request, httplib::Response &response)
{
    const auto body = jsonBody(request);
    if (!body)
        return sendError(response, 400, "the body is not a JSON object");
    const QString mac = textOf(body->value("mac_address")).trimmed();
    const QString id = textOf(body->value("id")).trimmed();
    // An empty MAC address or id simply finds no playlist, so it is answered with the same error.
    if (!m_devices->removePlaylist(mac, id))
        return sendJson(response, QJsonObject{{"status", "error"}, {"message", "no playlist with this id"}});
    sendJson(response, QJsonObject{{"status", "success"}, {"message", "Playlist removed"}});
}

void ProviderServer::serviceChangePin(const httplib::Request &request, httplib::Response &response)
{
    const auto body = jsonBody(request);
    if (!body)
        return sendError(response, 400, "the body is not a JSON object");
    // The PIN request travels scrambled in the data string; once descrambled, text that is not a
    // JSON object gives an empty object and is refused as missing fields.
    const auto plain = m_scrambler.decodeRequest(body->value("data").toString().toLatin1());
    if (!plain)
        return sendError(response, 400, "data cannot be descrambled");
    const QJsonObject fields = QJsonDocument::fromJson(*plain).object();
    const QString mac = textOf(fields.value("mac_address")).trimmed();
    const QString pin = textOf(fields.value("pin_code"));
    if (mac.isEmpty() || pin.isEmpty())
        return sendError(response, 400, "mac_address and pin_code are required");
    m_devices->deviceRecord(mac);
    if (!m_devices->setParentPin(mac, pin))
        return sendError(response, 500, "the PIN could not be stored");
    // The reply is scrambled the same way and returned inside data.
    const QByteArray reply =
        QJsonDocument(QJsonObject{{"status", "success"}, {"message", "Parent PIN changed"}})
            .toJson(QJsonDocument::Compact);
    sendJson(response, QJsonObject{{"status", "success"},
                                   {"data", QString::fromLatin1(m_scrambler.encodeReply(reply))}});
}

// --- Xtream Codes player API ---------------------------------------------------------------

void ProviderServer::sendList(const httplib::Request &request, httplib::Response &response,
                              const QString &action, const QByteArray &json)
{
    // The content type is one httplib does not compress by itself: it would compress the
    // whole list again for every request, and with brotli (which Qt asks for first) at its
    // default quality a list of 100k items takes minutes. The gzip form is made once instead.
    static constexpr const char *listType = "application/json; charset=utf-8";
    // Clients that do not accept gzip get the JSON as it is.
    response.status = 200;
    if (!acceptsGzip(request)) {
        response.set_content(json.constData(), size_t(json.size()), listType);
        return;
    }
    QByteArray packed;
    {
        std::lock_guard lock(m_gzipMutex);
        // The cache is keyed by action alone, so the gzip form made for the first request is what
        // every later gzip answer for that action carries. The mutex is held while compressing, so
        // concurrent first requests compress only once.
        auto found = m_gzipped.constFind(action);
        if (found == m_gzipped.constEnd())
            found = m_gzipped.insert(action, gzipped(json));
        packed = *found;
    }
    // An empty gzip result falls back to the uncompressed JSON.
    if (packed.isEmpty()) {
        response.set_content(json.constData(), size_t(json.size()), listType);
        return;
    }
    response.set_header("Content-Encoding", "gzip");
    response.set_content(packed.constData(), size_t(packed.size()), listType);
}

void ProviderServer::playerApi(const httplib::Request &request, httplib::Response &response)
{
    const Account *found = account(request);
    // The same answer, with auth 0, is given to the login and to every action.
    if (!found) // what a panel answers for unknown credentials, to the login and every action
        return sendJson(response, QJsonObject{{"user_info", QJsonObject{{"auth", 0}}}});
    const QString action = param(request, "action");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (action.isEmpty()) {
        // An expiry equal to now already counts as expired; an account without an expiry is always
        // Active.
        const bool expired = found->expiry && *found->expiry <= now;
        const QJsonObject userInfo{
            {"username", found->username},
            {"password", found->password},
            {"message", "Welcome to the QEV provider"},
            {"auth", 1},
            {"status", expired ? "Expired" : "Active"},
            {"exp_date", found->expiry ? QJsonValue(QString::number(*found->expiry)) : QJsonValue()},
            {"is_trial", "0"},
            {"active_cons", "0"},
            {"created_at", "1704067200"},
            {"max_connections", QString::number(m_maxConnections.load())},
            {"allowed_output_formats", QJsonArray{"m3u8", "ts"}},
        };
        const QJsonObject serverInfo{
            {"url", "127.0.0.1"},   {"port", QString::number(m_port)},
            {"https_port", ""},     {"server_protocol", "http"},
            {"rtmp_port", ""},      {"timezone", QString::fromUtf8(QTimeZone::systemTimeZoneId())},
            {"timestamp_now", now}, {"time_now", localTime(now)},
        };
        return sendJson(response, QJsonObject{{"user_info", userInfo}, {"server_info", serverInfo}});
    }
    if (action == "get_live_categories")
        return sendList(request, response, action, m_catalogue->liveCategories());
    if (action == "get_vod_categories")
        return sendList(request, response, action, m_catalogue->vodCategories());
    if (action == "get_series_categories")
        return sendList(request, response, action, m_catalogue->seriesCategories());
    if (action == "get_live_streams")
        return sendList(request, response, action, m_catalogue->liveStreams());
    if (action == "get_vod_streams")
        return sendList(request, response, action, m_catalogue->vodStreams());
    if (action == "get_series")
        return sendList(request, response, action, m_catalogue->seriesList());
    if (action == "get_simple_data_table" || action == "get_short_epg") {
        QJsonObject guide = m_catalogue->guide(param(request, "stream_id").toInt(), now);
        if (action == "get_short_epg") {
            // The next few programmes from the one on air.
            const int limit = request.has_param("limit") ? param(request, "limit").toInt() : 4;
            QJsonArray shortList;
            for (const QJsonValue &listing : guide.value("epg_listings").toArray()) {
                if (shortList.size() < limit &&
                    listing.toObject().value("stop_timestamp").toString().toLongLong() > now)
                    shortList.append(listing);
            }
            guide.insert("epg_listings", shortList);
        }
        return sendJson(response, guide);
    }
    if (action == "get_vod_info") {
        const auto info = m_catalogue->vodInfo(param(request, "vod_id").toInt());
        // An unknown id is answered with an empty JSON array rather than an error status.
        return info ? sendJson(response, *info) : sendJson(response, QJsonDocument(QJsonArray{}));
    }
    if (action == "get_series_info") {
        const auto info = m_catalogue->seriesInfo(param(request, "series_id").toInt());
        return info ? sendJson(response, *info) : sendJson(response, QJsonDocument(QJsonArray{}));
    }
    // Unknown actions also get an empty array.
    sendJson(response, QJsonDocument(QJsonArray{}));
}

void ProviderServer::m3uList(const httplib::Request &, httplib::Response &response, const Account &account,
                             bool hls)
{
    const QByteArray text = m_catalogue->m3u(account.username, account.password, hls);
    response.set_content(text.constData(), size_t(text.size()), "audio/x-mpegurl; charset=utf-8");
}

// --- media ---------------------------------------------------------------------------------

bool ProviderServer::mediaReady(httplib::Response &response)
{
    // Blocks this request's thread for up to 120 s on a first start; on failure, the library's
    // error text goes into a 503.
    if (m_media.waitReady(mediaWait))
        return true;
    const QString error = m_media.error();
    response.status = 503;
    response.set_content((error.isEmpty() ? QStringLiteral("media not ready") : error).toStdString(),
                         "text/plain");
    return false;
}

void ProviderServer::serveBytes(httplib::Response &response, const QByteArray &data, const char *contentType)
{
    // With a known length, cpp-httplib answers Range requests itself (206 + Content-Range).
    response.set_content_provider(size_t(data.size()), contentType,
                                  [data](size_t offset, size_t length, httplib::DataSink &sink) {
                                      const size_t chunk = std::min<size_t>(length, 64 * 1024);
                                      return sink.write(data.constData() + offset, chunk);
                                  });
}

void ProviderServer::liveStream(const httplib::Request &request, httplib::Response &response)
{
    const std::string user = request.matches[1], password = request.matches[2];
    if (!account(user, password))
        return sendText(response, 401, "unknown account");
    const int id = std::stoi(request.matches[3]);
    if (!m_catalogue->channel(id))
        return sendText(response, 404, "no such channel");
    // "shift" and "append" catch-up: the live address with the programme's start.
    if (request.has_param("utc")) {
        return catchUp(request, response, user, password, id, param(request, "utc").toLongLong(),
                       request.matches[4] == "m3u8");
    }
    if (!mediaReady(response))
        return;
    if (request.matches[4] == "m3u8") {
        // A live playlist whose window slides with the clock.
        const qint64 last = m_media.liveSequence();
        // A sliding window of up to three segments ending at the one on air: with 7 on air it
        // lists 5, 6 and 7, and at the start only 0. TARGETDURATION rounds up, so 2.56 s gives 3.
        const qint64 first = std::max<qint64>(0, last - 2);
        QString text =
            QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:%1\n#EXT-X-MEDIA-SEQUENCE:%2\n")
                .arg(int(std::ceil(m_media.segmentDuration())))
                .arg(first);
        for (qint64 sequence = first; sequence <= last; ++sequence) {
            text += QStringLiteral("#EXTINF:%1,\n/hls/%2/%3/%4/%5.ts\n")
                        .arg(m_media.segmentDuration(), 0, 'f', 3)
                        .arg(QString::fromStdString(user), QString::fromStdString(password))
                        .arg(id)
                        .arg(sequence);
        }
        const QByteArray bytes = text.toUtf8();
        response.set_header("Cache-Control", "no-cache");
        response.set_content(bytes.constData(), size_t(bytes.size()), "application/vnd.apple.mpegurl");
        return;
    }
    sendLiveTransportStream(request, response);
}

void ProviderServer::sendLiveTransportStream(const httplib::Request &request, httplib::Response &response)
{
    // A panel's connection limit: streams beyond it are refused, as panels do.
    std::shared_ptr<void> open;
    {
        const std::lock_guard lock(m_streamsMutex);
        // A limit of 0 means no limit. The path is counted per open stream, so two streams on the
        // same path count twice.
        if (m_streamLimit > 0 && int(m_openStreams.size()) >= m_streamLimit)
            return sendText(response, 403, "max connections reached");
        const auto at = m_openStreams.insert(request.path);
        // Counted until the stream's sender goes, when the player has closed the connection.
        open = std::shared_ptr<void>(nullptr, [this, at](void *) {
            const std::lock_guard lock(m_streamsMutex);
            m_openStreams.erase(at);
        });
    }
    // Read once per stream, so a burst changed through /control/streams applies only to streams
    // opened after it.
    const int burstMs = m_liveBurstMs;
    if (burstMs > 0)
        return sendLiveInBurst(response, burstMs, open);
    // MPEG-TS paced like a broadcast: a few seconds at once so playback starts quickly, then
    // one segment ahead of the clock.
    auto next = std::make_shared<qint64>(std::max<qint64>(0, m_media.liveSequence() - 1));
    response.set_content_provider(tsType, [this, next, open](size_t, httplib::DataSink &sink) {
        while (!m_stopping) {
            const qint64 onAir = m_media.liveSequence();
            if (*next <= onAir + 1)
                break;
            std::this_thread::sleep_for(50ms);
        }
        // Returning false ends the response, so stop() closes every open live stream.
        if (m_stopping)
            return false;
        const QByteArray data = m_media.liveSegment((*next)++);
        return sink.write(data.constData(), size_t(data.size()));
    });
}

void ProviderServer::sendLiveInBurst(httplib::Response &response, int burstMs,
                                     const std::shared_ptr<void> &open)
{
    // As panels send: from the start of the segment on air, `burstMs` of it at once, then the
    // rest as the clock goes, the bytes of a segment spread evenly over its duration, so the
    // player never holds more than the burst ahead.
    struct Sending
    {
        qint64 sequence{0};
        QByteArray data{};
        qsizetype offset{0};
        // Milliseconds of stream sent before the current segment.
        double before{0};
        std::chrono::steady_clock::time_point start{std::chrono::steady_clock::now()};
    };
    auto sending = std::make_shared<Sending>();
    // Starts at the beginning of the segment on air, and the burst is measured from this moment.
    sending->sequence = m_media.liveSequence();
    sending->data = m_media.liveSegment(sending->sequence);
    const double segmentMs = m_media.segmentDuration() * 1000;
    response.set_content_provider(
        tsType, [this, sending, burstMs, segmentMs, open](size_t, httplib::DataSink &sink) {
            constexpr qsizetype packet = 188;
            Sending &at = *sending;
            while (!m_stopping) {
                if (at.offset >= at.data.size()) {
                    // The segment just finished adds one nominal segment length to the time
                    // already sent.
                    at.before += segmentMs;
                    at.data = m_media.liveSegment(++at.sequence);
                    at.offset = 0;
                }
                // Allowed stream time is the burst plus the wall-clock time since the start. The
                // share of the current segment is what that allows past the earlier segments,
                // rounded up to whole 188-byte packets. For example, with a 3000 ms burst and 2560
                // ms segments, segment 0 goes out whole at once and about 17% of segment 1 follows
                // straight after.
                const double allowedMs = burstMs + std::chrono::duration<double, std::milli>(
                                                       std::chrono::steady_clock::now() - at.start)
                                                       .count();
                const double share = std::clamp((allowedMs - at.before) / segmentMs, 0.0, 1.0);
                qsizetype until = qsizetype(share * double(at.data.size()));
                until = std::min(at.data.size(), (until + packet - 1) / packet * packet);
                if (until > at.offset) {
                    const qsizetype from = std::exchange(at.offset, until);
                    return sink.write(at.data.constData() + from, size_t(until - from));
                }
                // Nothing is due yet, so the loop checks again after 20 ms.
                std::this_thread::sleep_for(20ms);
            }
            return false;
        });
}

void ProviderServer::guardedStream(const httplib::Request &request, httplib::Response &response)
{
    // Both headers must match exactly what the catalogue names; after that the stream is a normal
    // live stream and counts against the connection limit.
    if (request.get_header_value("User-Agent") != Catalogue::guardedUserAgent ||
        QString::fromStdString(request.get_header_value("Referer")) != m_catalogue->guardedReferrer())
        return sendText(response, 403, "this stream needs the user agent and referrer its entry names");
    if (!mediaReady(response))
        return;
    sendLiveTransportStream(request, response);
}

void ProviderServer::hlsSegment(const httplib::Request &request, httplib::Response &response)
{
    if (!account(request.matches[1], request.matches[2]))
        return sendText(response, 401, "unknown account");
    if (!m_catalogue->channel(std::stoi(request.matches[3])))
        return sendText(response, 404, "no such channel");
    if (!mediaReady(response))
        return;
    const qint64 sequence = std::stoll(request.matches[4]);
    // Any number already on air, or one past it, is served; each is built again with its own
    // timestamps. Later numbers get 404.
    if (sequence > m_media.liveSequence() + 1)
        return sendText(response, 404, "segment not yet on air");
    serveBytes(response, m_media.liveSegment(sequence), tsType);
}

void ProviderServer::vodFile(const httplib::Request &request, httplib::Response &response, bool movie)
{
    if (!account(request.matches[1], request.matches[2]))
        return sendText(response, 401, "unknown account");
    const int id = std::stoi(request.matches[3]);
    const std::string extension = request.matches[4];
    // The extension must be the catalogue's one for the kind; every known id gets the same movie
    // or episode bytes.
    const bool known = movie ? m_catalogue->movie(id) != nullptr : m_catalogue->episode(id) != nullptr;
    const std::string expected = movie ? Catalogue::movieExtension : Catalogue::episodeExtension;
    if (!known || extension != expected)
        return sendText(response, 404, "no such item");
    if (!mediaReady(response))
        return;
    serveBytes(response, movie ? m_media.movie() : m_media.episode(),
               movie ? "video/x-matroska" : "video/mp4");
}

void ProviderServer::timeshift(const httplib::Request &request, httplib::Response &response)
{
    if (!account(request))
        return sendText(response, 401, "unknown account");
    const Catalogue::Channel *channel = m_catalogue->channel(param(request, "stream").toInt());
    if (!channel || !channel->archived)
        return sendText(response, 404, "no archive for this channel");
    // The start is read in local time. The duration must be a positive number of minutes but does
    // not change what is sent; a start in the future gets 404.
    const QDateTime start = QDateTime::fromString(param(request, "start"), "yyyy-MM-dd:HH-mm");
    bool durationOk = false;
    const int minutes = param(request, "duration").toInt(&durationOk);
    if (!start.isValid() || !durationOk || minutes <= 0)
        return sendText(response, 400, "start (yyyy-MM-dd:HH-mm) and duration (minutes) are required");
    if (start.toSecsSinceEpoch() > QDateTime::currentSecsSinceEpoch())
        return sendText(response, 404, "the programme has not been recorded yet");
    if (!mediaReady(response))
        return;
    serveBytes(response, m_media.archive(), tsType);
}

void ProviderServer::xmltvGuide(const httplib::Request &, httplib::Response &response)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString day = QDateTime::fromSecsSinceEpoch(now).date().toString(Qt::ISODate);
    QByteArray guide;
    {
        std::lock_guard lock(m_guideMutex);
        // Built once per local calendar day. The lock is held while it is built, so concurrent
        // requests on a new day wait rather than build it twice.
        if (m_guideDay != day) {
            m_guide = m_catalogue->xmltvGuide(now);
            m_guideDay = day;
        }
        guide = m_guide;
    }
    serveBytes(response, guide, "application/gzip");
}

void ProviderServer::catchUp(const httplib::Request &request, httplib::Response &response,
                             const std::string &user, const std::string &password, int channelId,
                             std::optional<qint64> start, bool playlist)
{
    if (!account(user, password))
        return sendText(response, 401, "unknown account");
    const Catalogue::Channel *channel = m_catalogue->channel(channelId);
    if (!channel || !channel->archived)
        return sendText(response, 404, "no archive for this channel");
    // A missing start and a start of 0 or less are refused, which covers utc text that did not
    // convert to a number.
    if (!start || *start <= 0)
        return sendText(response, 400, "the programme's start is missing");
    if (*start > QDateTime::currentSecsSinceEpoch())
        return sendText(response, 404, "the programme has not been recorded yet");
    if (!mediaReady(response))
        return;
    if (!playlist)
        return serveBytes(response, m_media.archive(), tsType);
    // An HLS recording: one segment holding the whole of it.
    const QByteArray text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n"
                                           "#EXT-X-TARGETDURATION:30\n#EXTINF:30.0,\n/recording/%1/%2/%3.ts\n"
                                           "#EXT-X-ENDLIST\n")
                                .arg(QString::fromStdString(user), QString::fromStdString(password))
                                .arg(channelId)
                                .toUtf8();
    response.set_content(text.constData(), size_t(text.size()), "application/vnd.apple.mpegurl");
}

void ProviderServer::artwork(const httplib::Request &request, httplib::Response &response)
{
    const std::string kind = request.matches[1];
    // "poster" and "cover" are not named below, so both keep the poster shape. Because the image
    // depends only on kind and id, clients may keep it for a day.
    const quint32 id = quint32(std::stoul(request.matches[2]));
    PngImage::Kind shape = PngImage::Kind::Poster;
    if (kind == "logo")
        shape = PngImage::Kind::Logo;
    else if (kind == "backdrop" || kind == "still")
        shape = PngImage::Kind::Backdrop;
    const QByteArray png = PngImage::artwork(shape, id);
    response.set_header("Cache-Control", "max-age=86400");
    response.set_content(png.constData(), size_t(png.size()), "image/png");
}

void ProviderServer::notePlayRequest(const httplib::Request &request)
{
    static constexpr const char *playPrefixes[] = {"/live/",   "/hls/",       "/movie/",
                                                   "/series/", "/streaming/", "/guarded/",
                                                   "/fs/",     "/timeshift/", "/catchup/"};
    // Matched by path prefix; /control/ requests never get here because the pre-routing hook
    // returns before calling this.
    const bool play = std::any_of(std::begin(playPrefixes), std::end(playPrefixes),
                                  [&](const char *prefix) { return request.path.rfind(prefix, 0) == 0; });
    if (!play)
        return;
    // Enough to look back over a test's steps without growing while a stream plays for hours.
    static constexpr size_t kept = 500;
    const std::lock_guard lock(m_playRequestsMutex);
    // The target keeps the query string when there is one; past 500 entries the oldest is dropped.
    m_playRequests.push_back({request.target.empty() ? request.path : request.target, request.path,
                              request.get_header_value("User-Agent"), request.get_header_value("Referer")});
    if (m_playRequests.size() > kept)
        m_playRequests.pop_front();
}

void ProviderServer::requestsControl(const httplib::Request &request, httplib::Response &response)
{
    // Lets a test see which play addresses were asked for and with which user agent and
    // referrer, oldest first: ?clear=1 forgets them after answering.
    const std::lock_guard lock(m_playRequestsMutex);
    QJsonArray requests;
    for (const PlayRequest &recorded : m_playRequests)
        requests.append(QJsonObject{{"target", QString::fromStdString(recorded.target)},
                                    {"path", QString::fromStdString(recorded.path)},
                                    {"user_agent", QString::fromStdString(recorded.userAgent)},
                                    {"referer", QString::fromStdString(recorded.referrer)}});
    // Cleared after the answer is built, so this answer still lists what is being forgotten.
    if (request.has_param("clear"))
        m_playRequests.clear();
    sendJson(response, QJsonObject{{"status", "success"}, {"requests", requests}});
}

void ProviderServer::streamsControl(const httplib::Request &request, httplib::Response &response)
{
    // The live MPEG-TS streams open now (their paths); ?limit=N refuses streams beyond N open
    // ones with 403, as a panel over its connection limit does (0: no limit).
    // ?burst=SECONDS paces the streams opened from then on as panels do (a burst, then the
    // clock); 0 goes back to whole segments one ahead.
    const std::lock_guard lock(m_streamsMutex);
    if (request.has_param("limit"))
        m_streamLimit = std::max(0, param(request, "limit").toInt());
    if (request.has_param("burst"))
        m_liveBurstMs = int(std::lround(std::max(0.0, param(request, "burst").toDouble()) * 1000));
    QJsonArray open;
    for (const std::string &path : m_openStreams)
        open.append(QString::fromStdString(path));
    sendJson(response, QJsonObject{{"status", "success"},
                                   {"open", open},
                                   {"limit", m_streamLimit},
                                   {"burst", m_liveBurstMs / 1000.0}});
}

void ProviderServer::accountControl(const httplib::Request &request, httplib::Response &response)
{
    // ?max_connections=N changes what the login reports from then on.
    if (request.has_param("max_connections"))
        m_maxConnections = std::max(0, param(request, "max_connections").toInt());
    sendJson(response, QJsonObject{{"status", "success"}, {"max_connections", m_maxConnections.load()}});
}

void ProviderServer::liveControl(const httplib::Request &request, httplib::Response &response)
{
    // ?rate=N puts the live loop on air N times as fast as the clock (1: a broadcast's pace), for
    // every live stream and HLS window, open ones included: an hour of a channel in a minute at
    // 60. The answer says the rate and the loop's own bytes a second.
    if (request.has_param("rate")) {
        bool ok = false;
        const double rate = param(request, "rate").toDouble(&ok);
        // The negated range test also refuses NaN, which satisfies neither bound.
        if (!ok || !(rate >= 0.01 && rate <= 1000))
            return sendError(response, 400, "rate is a number from 0.01 to 1000");
        // The rate changes before the wait for the media, so it applies even when that wait then
        // fails with 503.
        m_media.setLiveRate(rate);
    }
    if (!mediaReady(response))
        return;
    sendJson(response, QJsonObject{{"status", "success"},
                                   {"rate", m_media.liveRate()},
                                   {"bytes_per_second", m_media.liveBytesPerSecond()}});
}

void ProviderServer::faultControl(const httplib::Request &request, httplib::Response &response)
{
    // Lets a test switch faults on a running provider: ?set=MODE[:ROUTE] or ?clear=1.
    if (request.has_param("clear"))
        m_faults.clear();
    if (request.has_param("set")) {
        const auto fault = Faults::parse(param(request, "set"));
        if (!fault)
            return sendError(response, 400, "unknown fault; modes: " + Faults::modeNames());
        m_faults.add(*fault);
    }
    sendJson(response, QJsonObject{{"status", "success"}});
}
