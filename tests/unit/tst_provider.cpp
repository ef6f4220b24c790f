// The local provider, driven over real HTTP as the player and libmpv will drive it.

#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/util/util_repository.h"
#include "support/provider_process.h"
#include "support/test_registry.h"

#include <QCoroTask>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <thread>

namespace {

// Passed to the shared provider as --catalogue-size in initTestCase, and the live, movie and
// series list counts and the M3U entry counts are compared against it. Providers started without
// the option use their own default, which missingFfmpegIsReported expects to be 40 movies.
constexpr int catalogueSize = 12;
// Treated as the provider's default alphabet: pinReportRoundTrip sets SCRAMBLER_ALPHABET only for
// rows whose alphabet differs from it. scrambleRequest reads alphabet positions up to 61, so any
// alphabet used here needs at least 62 characters.
const QByteArray stockAlphabet = "Qm3ZaT7xKp1LbV9cNw5RdY2eHs8FfJ4gUt0XhC6iGrBjEvMkOqSlDnAoPyIuWz";

// Every word-table key the screens look up.
const QStringList screenKeys{"add_m3u",
                             "add_playlist",
                             "add_to_favorite",
                             "add_xtream",
                             "all",
                             "audio_track",
                             "auto",
                             "cache_clear_desc",
                             "cancel",
                             "cast",
                             "change_language",
                             "clear_cache",
                             "confirm_password",
                             "continue_watching",
                             "current_expired",
                             "current_password_does_not_match",
                             "current_password_is_required",
                             "delelte_playlist",
                             "delete",
                             "device_key",
                             "director",
                             "exit",
                             "exit_description",
                             "favorites",
                             "hide_live_category",
                             "hide_series_category",
                             "hide_vod_category",
                             "length",
                             "live",
                             "live_channels",
                             "live_tv",
                             "mac_address",
                             "movies",
                             "net_pass",
                             "new_password_is_required",
                             "no_audio_track_exists",
                             "no_subtitles_exists",
                             "off",
                             "ok",
                             "order_by_a_z",
                             "order_by_added",
                             "order_by_default",
                             "order_by_rating",
                             "order_by_z_a",
                             "parent_account_password_changed",
                             "parent_control",
                             "password",
                             "password_confirm_is_required",
                             "password_not_match",
                             "playlists",
                             "playlsit_description",
                             "playlsit_title",
                             "recently_viewed",
                             "release_date",
                             "reload",
                             "remove_favorites",
                             "replay",
                             "resume_video",
                             "search",
                             "season",
                             "series",
                             "subtitle",
                             "user_account",
                             "user_name",
                             "watch_movie",
                             "watch_trailer"};

// A flattened view of one httplib result. When no response arrives (connection refused, read
// timeout, body cut short) only failed is set, status stays 0 and body stays empty.
struct Reply
{
    int status{0};
    QByteArray body;
    // Only get fills this, with lowercased names, so lookups must use lowercase keys such as
    // "content-type". A header sent more than once keeps a single value, because QMap::insert
    // replaces.
    QMap<QString, QString> headers;
    // Separates "no answer at all" from an HTTP error code; faultsBreakTheirRoute relies on it for
    // the cut, hang and slow cases.
    bool failed{false};
};

// Each call builds a fresh client, so no connection is reused between requests. readTimeoutSec is
// 60 unless a caller passes 1 to make a hanging or slow route show up as failed.
Reply get(int port, const QString &path, const httplib::Headers &headers = {}, int readTimeoutSec = 60)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(readTimeoutSec, 0);
    const auto result = client.Get(path.toStdString(), headers);
    Reply reply;
    if (!result) {
        reply.failed = true;
        return reply;
    }
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    // Header names are case-insensitive in HTTP, so they are lowercased here to give each one a
    // single spelling.
    for (const auto &[name, value] : result->headers)
        reply.headers.insert(QString::fromStdString(name).toLower(), QString::fromStdString(value));
    return reply;
}

// Sends the object as an indented JSON body, the default form of QJsonDocument::toJson. Response
// headers are not copied, since callers only look at status and body.
Reply post(int port, const QString &path, const QJsonObject &body)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    const auto result =
        client.Post(path.toStdString(), QJsonDocument(body).toJson().toStdString(), "application/json");
    Reply reply;
    if (!result) {
        reply.failed = true;
        return reply;
    }
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    return reply;
}

// A body that is not JSON, including the empty body of a failed reply, gives a null document.
// Chained lookups on it then yield empty values, so a later comparison fails instead of crashing.
QJsonDocument json(const Reply &reply)
{
    return QJsonDocument::fromJson(reply.body);
}

// Builds a player_api.php address for the demo account. An empty action gives the bare login
// request, and extra is appended verbatim, so it must start with "&". For example,
// api("get_vod_info", "&vod_id=7") gives
// "/player_api.php?username=demo&password=demo&action=get_vod_info&vod_id=7".
QString api(const QString &action, const QString &extra = {})
{
    QString path = "/player_api.php?username=demo&password=demo";
    if (!action.isEmpty())
        path += "&action=" + action;
    return path + extra;
}

// Posts with non_encrypted set to 1 so the reply is plain JSON, and returns its "data" object, or
// an empty object if that is missing. Several tests call this only to register a device before
// making other device calls.
QJsonObject deviceRecord(int port, const QString &mac)
{
    const Reply reply =
        post(port, "/api/playlist_information",
             QJsonObject{
                 {"data", QJsonObject{{"mac_address", mac}, {"app_type", "windows"}, {"version", "1.0.0"}}},
                 {"non_encrypted", 1}});
    return json(reply).object().value("data").toObject();
}

// The player's side of the PIN report: markers first in requests, last in replies.
QByteArray scrambleRequest(const QByteArray &alphabet, const QByteArray &plain)
{
    // The plain bytes are carried as base64, split in two around the filler.
    const QByteArray b64 = plain.toBase64();
    // head is in 2..43: the number of base64 characters placed before the filler. It is also sent
    // as the first marker, alphabet[head].
    const int head = QRandomGenerator::global()->bounded(42) + 2;
    // fill is in 0..61 random alphabet characters. The receiver drops them by count, not by
    // content, so they may include base64 characters.
    const int fill = QRandomGenerator::global()->bounded(62);
    QByteArray filler;
    for (int i = 0; i < fill; ++i)
        filler.append(alphabet.at(QRandomGenerator::global()->bounded(62)));
    // Layout: head marker, fill marker, b64[0..head), filler, b64[head..). With head 5 and fill 3
    // this gives alphabet[5] alphabet[3] b64[0..5) xyz b64[5..]. The compact JSON sent here
    // encodes to well over 43 characters, so both halves are non-empty.
    return QByteArray(1, alphabet.at(head)) + alphabet.at(fill) + b64.left(head) + filler + b64.mid(head);
}

std::optional<QJsonDocument> descrambleReply(const QByteArray &alphabet, const QByteArray &text)
{
    // Below two characters there is no room for the two trailing markers.
    if (text.size() < 2)
        return std::nullopt;
    // Replies carry the markers at the end: the second-to-last character gives head and the last
    // gives fill, read as positions in the alphabet. A character outside the alphabet gives -1.
    const int head = int(alphabet.indexOf(text.at(text.size() - 2)));
    const int fill = int(alphabet.indexOf(text.at(text.size() - 1)));
    const QByteArray body = text.left(text.size() - 2);
    // With head 4 and fill 2, first is body[0..4) and rest is body[6..); the two skipped
    // characters are filler.
    const QByteArray first = body.left(head), rest = body.mid(head + fill);
    // Rejects unknown markers and empty halves before decoding. Base64 errors abort decoding, so a
    // wrong alphabet yields nullopt rather than garbage bytes.
    if (head < 0 || fill < 0 || first.isEmpty() || rest.isEmpty())
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(first + rest, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Decoded bytes that are not JSON still return a value, a null document, so callers go on to
    // check "status".
    return QJsonDocument::fromJson(*decoded);
}

// Reads the provider's persisted state straight from its data directory, without going through
// HTTP. If the file is missing or unreadable the result is an empty object, so the later lookups
// give empty strings and the checks that follow fail.
QJsonObject readState(const QString &dataDir)
{
    QFile file(dataDir + "/provider-state.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Runs ffprobe on a file and returns "codec_type:language" for every stream.
QStringList probeStreams(const QString &path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type:stream_tags=language", "-of",
                            "csv=p=0", path});
    if (!probe.waitForFinished(60000))
        return {};
    QStringList out;
    for (const QString &line :
         QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        out << line.trimmed().replace(',', ':');
    return out;
}

// MPEG-TS packets are 188 bytes, each starting with the sync byte 0x47. At least four packets are
// required, and only whole packets are checked. For 800 bytes the offsets checked are 0, 188, 376
// and 564, and the 48-byte tail is ignored.
bool isTransportStream(const QByteArray &data)
{
    if (data.size() < 188 * 4)
        return false;
    for (qsizetype at = 0; at + 188 <= data.size(); at += 188) {
        if (data.at(at) != 0x47)
            return false;
    }
    return true;
}

// Checks that `object` has `key` holding a value of JSON type `type` ("string", "number",
// "object", "array").
bool hasType(const QJsonObject &object, const QString &key, const QString &type)
{
    const QJsonValue value = object.value(key);
    if (type == "string")
        return value.isString();
    if (type == "number")
        return value.isDouble();
    if (type == "object")
        return value.isObject();
    if (type == "array")
        return value.isArray();
    return false;
}

} // namespace

// Most slots share m_provider. Slots that need their own data directory, environment, options or a
// restart start a private ProviderProcess. Slots that change the shared provider's live rate,
// faults or recorded requests put them back before returning.
class ProviderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void commandLine_data();
    void commandLine();

    void deviceRecordHasTheStockPlaylists();
    void languagesCoverEveryScreenKey();
    void playlistChangesSurviveARestart();
    void removingAnUnknownPlaylistFails();
    void pinReportRoundTrip_data();
    void pinReportRoundTrip();
    void playerScramblerMatchesTheService();

    void loginAnswersLikeAPanel_data();
    void loginAnswersLikeAPanel();
    void catalogueActionsHaveTheRecordFields_data();
    void catalogueActionsHaveTheRecordFields();
    void listsComeGzippedToClientsThatTakeIt_data();
    void listsComeGzippedToClientsThatTakeIt();
    void guideSpansSeveralDaysWithArchiveMarks();
    void detailsOfMoviesAndSeries();
    void m3uListsTheAccount_data();
    void m3uListsTheAccount();

    void mediaIsMadeOnceAndReused();
    void missingFfmpegIsReported();
    void movieHasTwoAudioAndTwoSubtitleTracks();
    void rangeRequestsGetPartialContent();
    void playAddressesCheckAccountAndItem_data();
    void playAddressesCheckAccountAndItem();
    void liveStreamsAreTransportStreams();
    void liveRateSpeedsTheBroadcastUp();
    void guardedStreamNeedsItsHeaders();
    void catchUpServesTheArchive_data();
    void catchUpServesTheArchive();

    void playRequestsAreListed();
    void faultsBreakTheirRoute_data();
    void faultsBreakTheirRoute();
    void faultFromTheCommandLine();

private:
    // Started once in initTestCase with catalogueSize and stopped in cleanupTestCase. Tests read
    // port() on each use rather than keeping it.
    ProviderProcess m_provider;
};

void ProviderTest::initTestCase()
{
    // A failure here makes QTest skip every test function, since none of them can reach a
    // provider.
    QVERIFY2(m_provider.start({}, {"--catalogue-size", QString::number(catalogueSize)}),
             qPrintable(m_provider.errorString()));
}

void ProviderTest::cleanupTestCase()
{
    m_provider.stop();
}

void ProviderTest::commandLine_data()
{
    // Each row runs the executable directly with a throwaway data directory. It expects exit code
    // 0 for --help and 2 for a rejected option, plus a word from the printed text.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addRow("help") << QStringList{"--help"} << 0 << "--catalogue-size";
    QTest::addRow("unknown fault") << QStringList{"--fault", "explode"} << 2 << "unknown fault";
    QTest::addRow("bad size") << QStringList{"--catalogue-size", "none"} << 2 << "catalogue-size";
    QTest::addRow("short alphabet") << QStringList{"--alphabet", "abc"} << 2 << "alphabet";
}

void ProviderTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QTemporaryDir data;
    QProcess process;
    // Merged channels let the expected text be found whether the provider prints it on stdout or
    // stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ProviderProcess::executable(), QStringList{"--data", data.path()} + arguments);
    // A process that accepts the arguments and starts serving never exits, so it fails here after
    // 30 s.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), exitCode);
    QVERIFY2(QString::fromLocal8Bit(process.readAll()).contains(output), qPrintable(output));
}

// The device record must hold at least three stock playlists: an "xc" entry pointing at the
// provider with the demo credentials, the provider's M3U address, and at least one url that
// contains no "http".
void ProviderTest::deviceRecordHasTheStockPlaylists()
{
    const QJsonObject record = deviceRecord(m_provider.port(), "0A:1B:2C:3D:4E:5F");
    QCOMPARE(record.value("mac_address").toString(), QString("0A:1B:2C:3D:4E:5F"));
    QVERIFY(!record.value("device_key").toString().isEmpty());

    const QJsonArray urls = record.value("urls").toArray();
    QVERIFY(urls.size() >= 3);
    bool xtream = false, m3u = false, withoutHttp = false;
    for (const QJsonValue &value : urls) {
        const QJsonObject playlist = value.toObject();
        QVERIFY(playlist.value("id").isString());
        QVERIFY(playlist.value("url").isString());
        const QString url = playlist.value("url").toString();
        if (playlist.value("playlist_type").toString() == "xc") {
            xtream = true;
            QCOMPARE(url, m_provider.baseUrl());
            QCOMPARE(playlist.value("username").toString(), QString(ProviderProcess::demoUser));
            QCOMPARE(playlist.value("password").toString(), QString(ProviderProcess::demoPassword));
        } else if (url == m_provider.m3uPlaylistUrl()) {
            m3u = true;
        }
        // Set by any entry in the list, whatever its type.
        withoutHttp = withoutHttp || !url.contains("http");
    }
    QVERIFY(xtream);
    QVERIFY(m3u);
    QVERIFY(withoutHttp);

    // The same device gets the same key on every start.
    QCOMPARE(deviceRecord(m_provider.port(), "0A:1B:2C:3D:4E:5F").value("device_key"),
             record.value("device_key"));
}

void ProviderTest::languagesCoverEveryScreenKey()
{
    // A MAC of its own keeps this device apart from those the other slots create on the shared
    // provider.
    const QJsonArray languages =
        deviceRecord(m_provider.port(), "0A:1B:2C:3D:4E:60").value("languages").toArray();
    QStringList codes;
    for (const QJsonValue &value : languages) {
        const QJsonObject language = value.toObject();
        codes << language.value("code").toString();
        QVERIFY(!language.value("name").toString().isEmpty());
        const QJsonObject words = language.value("words").toObject();
        for (const QString &key : screenKeys) {
            QVERIFY2(!words.value(key).toString().isEmpty(),
                     qPrintable(language.value("code").toString() + " lacks " + key));
        }
    }
    // The order is checked as well: English first, then French.
    QCOMPARE(codes, QStringList({"en", "fr"}));
    QCOMPARE(languages.at(0)["words"]["exit_description"].toString(),
             QString("Click Yes to exit the app. Click No to cancel."));
}

void ProviderTest::playlistChangesSurviveARestart()
{
    // A private provider with its own data directory, so removing a stock playlist does not change
    // what the shared provider serves to other slots.
    QTemporaryDir data;
    ProviderProcess provider;
    QVERIFY2(provider.start(data.path()), qPrintable(provider.errorString()));
    const QString mac = "AA:BB:CC:00:11:22";
    const int stockCount = int(deviceRecord(provider.port(), mac).value("urls").toArray().size());

    // The MAC is sent in lowercase here and in uppercase elsewhere, so the provider must match
    // both to the same device.
    const Reply added = post(provider.port(), "/api/add_playlist",
                             {{"mac_address", mac.toLower()},
                              {"app_type", "windows"},
                              {"playlist_name", "My list"},
                              {"url", "http://example.invalid/list.m3u"}});
    QCOMPARE(json(added)["status"].toString(), QString("success"));
    const QString addedId = json(added)["id"].toString();
    QVERIFY(!addedId.isEmpty());
    // Read after the add; the added playlist is appended last (see the end of this slot), so index
    // 0 is still a stock entry.
    const QString firstStockId = deviceRecord(provider.port(), mac)["urls"][0]["id"].toString();
    QCOMPARE(json(post(provider.port(), "/api/remove_playlist",
                       {{"mac_address", mac}, {"app_type", "windows"}, {"id", firstStockId}}))["status"]
                 .toString(),
             QString("success"));

    // The stop and start reuse the same data path, so everything checked below must come from the
    // saved state.
    provider.stop();
    QVERIFY2(provider.start(data.path()), qPrintable(provider.errorString()));
    const QJsonArray urls = deviceRecord(provider.port(), mac).value("urls").toArray();
    // One playlist was added and one removed, so the count equals the stock count again.
    QCOMPARE(urls.size(), stockCount);
    QStringList ids;
    for (const QJsonValue &value : urls) {
        ids << value["id"].toString();
        // Stock addresses follow the provider to its new port.
        if (value["playlist_type"].toString() == "xc")
            QCOMPARE(value["url"].toString(), provider.baseUrl());
    }
    QVERIFY(ids.contains(addedId));
    QVERIFY(!ids.contains(firstStockId));
    // The added playlist stays last after the restart, with its name and url as sent.
    QCOMPARE(urls.last()["name"].toString(), QString("My list"));
    QCOMPARE(urls.last()["url"].toString(), QString("http://example.invalid/list.m3u"));
}

void ProviderTest::removingAnUnknownPlaylistFails()
{
    // The device is registered first, so the removal fails only because the id is unknown.
    deviceRecord(m_provider.port(), "AA:BB:CC:00:11:23");
    const Reply reply = post(m_provider.port(), "/api/remove_playlist",
                             {{"mac_address", "AA:BB:CC:00:11:23"}, {"app_type", "windows"}, {"id", "999"}});
    // The refusal comes as HTTP 200 with a non-success status in the body; any status other than
    // "success" passes.
    QCOMPARE(reply.status, 200);
    QVERIFY(json(reply)["status"].toString() != "success");
}

void ProviderTest::pinReportRoundTrip_data()
{
    QTest::addColumn<QByteArray>("alphabet");
    QTest::addColumn<QString>("pin");
    QTest::addRow("stock alphabet") << stockAlphabet << "2468";
    // Reversing keeps the same characters at other positions, so the markers only decode if the
    // provider really reads SCRAMBLER_ALPHABET.
    QByteArray reversed = stockAlphabet;
    std::reverse(reversed.begin(), reversed.end());
    QTest::addRow("alphabet from the environment") << reversed << "13";
}

void ProviderTest::pinReportRoundTrip()
{
    QFETCH(QByteArray, alphabet);
    QFETCH(QString, pin);
    QTemporaryDir data;
    ProviderProcess provider;
    // Set just around start so the child inherits it. It is unset before QVERIFY, so a failed
    // start cannot leave it set for later slots.
    if (alphabet != stockAlphabet)
        qputenv("SCRAMBLER_ALPHABET", alphabet);
    const bool started = provider.start(data.path());
    qunsetenv("SCRAMBLER_ALPHABET");
    QVERIFY2(started, qPrintable(provider.errorString()));

    const QString mac = "DE:AD:BE:EF:00:01";
    deviceRecord(provider.port(), mac);
    const QByteArray plain =
        QJsonDocument(QJsonObject{{"mac_address", mac}, {"app_type", "windows"}, {"pin_code", pin}})
            .toJson(QJsonDocument::Compact);
    // The scrambled text travels as a JSON string under "data"; Latin-1 is enough because both the
    // alphabet and base64 are ASCII.
    const Reply reply = post(provider.port(), "/api/changeParentPin",
                             {{"data", QString::fromLatin1(scrambleRequest(alphabet, plain))}});
    QCOMPARE(reply.status, 200);
    const QJsonValue scrambled = json(reply)["data"];
    QVERIFY(scrambled.isString());
    const auto decoded = descrambleReply(alphabet, scrambled.toString().toLatin1());
    QVERIFY(decoded.has_value());
    QCOMPARE((*decoded)["status"].toString(), QString("success"));

    // Kept as a salted hash only.
    const QJsonObject device =
        readState(data.path()).value("devices").toObject().value(mac.toLower()).toObject();
    const QString salt = device.value("pin_salt").toString();
    QVERIFY(!salt.isEmpty());
    // The stored hash is the hex SHA-256 of the salt followed by the PIN, in UTF-8. For a salt "s"
    // and PIN "13" the hashed text is "s13".
    QCOMPARE(device.value("pin_sha256").toString(),
             QString::fromLatin1(
                 QCryptographicHash::hash((salt + pin).toUtf8(), QCryptographicHash::Sha256).toHex()));
    QVERIFY(!device.contains("pin_code"));

    // A text scrambled with another alphabet (or not at all) is refused.
    const Reply garbage = post(provider.port(), "/api/changeParentPin", {{"data", "!!not scrambled!!"}});
    // The "!" characters are in no alphabet, so the markers cannot be read and the provider
    // answers 400.
    QCOMPARE(garbage.status, 400);
}

void ProviderTest::playerScramblerMatchesTheService()
{
    QTemporaryDir data;
    ProviderProcess provider;
    QVERIFY2(provider.start(data.path()), qPrintable(provider.errorString()));
    // Lowercase here, so the readState lookup below can use mac unchanged.
    const QString mac = "0a:1b:2c:3d:4e:99";
    deviceRecord(provider.port(), mac);

    // The player's own request: scrambled by DataEncodeRepository, sent by UtilRepository.
    TestRegistry fixture(provider.serviceBaseUrl());
    UtilRepository &util = fixture.get<UtilRepository>();
    util.session().deviceAddress = mac;
    // QCoro::waitFor runs an event loop until the coroutine ends. QVERIFY then requires
    // changePinCode to report success as true.
    QVERIFY(QCoro::waitFor(util.changePinCode(QStringLiteral("5555"))));
    const QJsonObject device = readState(data.path()).value("devices").toObject().value(mac).toObject();
    QCOMPARE(
        device.value("pin_sha256").toString(),
        QString::fromLatin1(QCryptographicHash::hash((device.value("pin_salt").toString() + "5555").toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()));

    // And the reply decodes with the player's customDecode, whatever P and N were drawn.
    const DataEncodeRepository encoder(QString::fromLatin1(stockAlphabet));
    // Twenty rounds, because the provider draws new markers for every reply, and each round sends
    // a different PIN from 1000 to 1019.
    for (int i = 0; i < 20; ++i) {
        const QString request =
            encoder.customEncode(QJsonDocument(QJsonObject{{"mac_address", mac},
                                                           {"app_type", "windows"},
                                                           {"pin_code", QString::number(1000 + i)}})
                                     .toJson(QJsonDocument::Compact));
        const Reply reply = post(provider.port(), "/api/changeParentPin", {{"data", request}});
        QCOMPARE(reply.status, 200);
        const auto decoded = encoder.customDecode(json(reply)["data"].toString());
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->toObject().value("status").toString(), QString("success"));
    }
}

void ProviderTest::loginAnswersLikeAPanel_data()
{
    QTest::addColumn<QString>("credentials");
    QTest::addColumn<int>("auth");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expiry"); // "future", "past" or "none"
    // Three accounts that log in, each with a different kind of expiry, and two logins that must
    // be refused.
    QTest::addRow("demo") << "username=demo&password=demo" << 1 << "Active"
                          << "future";
    QTest::addRow("expired") << "username=expired&password=expired" << 1 << "Expired"
                             << "past";
    QTest::addRow("unlimited") << "username=unlimited&password=unlimited" << 1 << "Active"
                               << "none";
    QTest::addRow("wrong password") << "username=demo&password=nope" << 0 << ""
                                    << "";
    QTest::addRow("no credentials") << "" << 0 << ""
                                    << "";
}

void ProviderTest::loginAnswersLikeAPanel()
{
    QFETCH(QString, credentials);
    QFETCH(int, auth);
    QFETCH(QString, status);
    QFETCH(QString, expiry);
    // Taken before the request, so the provider's timestamp_now cannot be earlier; the one-second
    // slack below covers rounding.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Reply reply = get(m_provider.port(), "/player_api.php?" + credentials);
    QCOMPARE(reply.status, 200);
    const QJsonObject answer = json(reply).object();
    const QJsonObject user = answer.value("user_info").toObject();
    // A refused answer that lacks user_info altogether also reads as auth 0 here.
    QCOMPARE(user.value("auth").toInt(), auth);
    if (auth == 0) {
        QVERIFY(!answer.contains("server_info"));
        return;
    }
    QCOMPARE(user.value("status").toString(), status);
    const QJsonValue exp = user.value("exp_date");
    if (expiry == "none") {
        QVERIFY(exp.isNull());
    } else {
        QVERIFY(exp.isString());
        bool ok = false;
        // exp_date is epoch seconds sent as a string, and null for the unlimited account.
        const qint64 at = exp.toString().toLongLong(&ok);
        QVERIFY(ok);
        QCOMPARE(at > before, expiry == "future");
    }
    const QJsonObject server = answer.value("server_info").toObject();
    const qint64 stamp = qint64(server.value("timestamp_now").toDouble());
    QVERIFY(stamp >= before - 1);
    // "time_now" read as local time gives the same moment (no clock offset on one machine).
    const QDateTime local = QDateTime::fromString(server.value("time_now").toString(), "yyyy-MM-dd HH:mm:ss");
    QVERIFY(local.isValid());
    QCOMPARE(local.toSecsSinceEpoch(), stamp);
}

void ProviderTest::catalogueActionsHaveTheRecordFields_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("fields"); // "key:type"
    // Each field is written "key:type"; the categories need only an id and a name, both strings.
    const QStringList category{"category_id:string", "category_name:string"};
    // Category counts are fixed at 8, 8 and 6 whatever the catalogue size; only the stream lists
    // follow catalogueSize.
    QTest::addRow("live categories") << "get_live_categories" << 8 << category;
    QTest::addRow("movie categories") << "get_vod_categories" << 8 << category;
    QTest::addRow("series categories") << "get_series_categories" << 6 << category;
    QTest::addRow("live streams") << "get_live_streams" << catalogueSize
                                  << QStringList{"stream_id:number",   "name:string",
                                                 "stream_icon:string", "num:number",
                                                 "tv_archive:number",  "category_id:string",
                                                 "stream_type:string", "added:string"};
    QTest::addRow("movies") << "get_vod_streams" << catalogueSize
                            << QStringList{
                                   "stream_id:number", "name:string",          "stream_icon:string",
                                   "rating:string",    "rating_5based:number", "container_extension:string",
                                   "trailer:string",   "added:string",         "category_id:string"};
    QTest::addRow("series") << "get_series" << catalogueSize
                            << QStringList{"series_id:number",     "name:string",
                                           "cover:string",         "rating:string",
                                           "rating_5based:number", "youtube_trailer:string",
                                           "added:string",         "category_id:string"};
}

void ProviderTest::catalogueActionsHaveTheRecordFields()
{
    QFETCH(QString, action);
    QFETCH(int, count);
    QFETCH(QStringList, fields);
    const Reply reply = get(m_provider.port(), api(action));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.headers.value("content-type").startsWith("application/json"));
    const QJsonArray items = json(reply).array();
    QCOMPARE(items.size(), count);
    QSet<QString> names;
    for (const QJsonValue &value : items) {
        for (const QString &field : fields) {
            // "rating_5based:number" splits into the key "rating_5based" and the type "number".
            const QString key = field.section(':', 0, 0);
            QVERIFY2(hasType(value.toObject(), key, field.section(':', 1)), qPrintable(action + " " + key));
        }
        // Stream items have no category_name and categories have no name, so each key is the one
        // name the item has. A duplicate leaves fewer keys than items.
        names.insert(value["name"].toString() + value["category_name"].toString());
    }
    QCOMPARE(names.size(), count); // realistic and distinct

    // Adult categories exist so the parental lock has something to guard.
    if (action.endsWith("categories")) {
        bool adult = false;
        for (const QJsonValue &value : items)
            adult = adult || value["category_name"].toString().contains("Adult", Qt::CaseInsensitive);
        QVERIFY(adult);
    }
}

void ProviderTest::listsComeGzippedToClientsThatTakeIt_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<QString>("encoding");
    // What Qt's network access asks for: the lists must not come brotli-compressed, which
    // takes minutes for a large list.
    for (const char *action : {"get_vod_categories", "get_live_streams", "get_vod_streams", "get_series"})
        QTest::addRow("%s, Qt's choice", action) << action << "zstd, br, gzip, deflate"
                                                 << "gzip";
    QTest::addRow("brotli only") << "get_vod_streams"
                                 << "br"
                                 << "";
    // q=0 means gzip is refused, so the list must come back unencoded.
    QTest::addRow("gzip refused") << "get_series"
                                  << "gzip;q=0, deflate"
                                  << "";
    // brotli is weighted higher here, but the provider still answers gzip.
    QTest::addRow("gzip weighted") << "get_series"
                                   << "br;q=1.0, gzip;q=0.5"
                                   << "gzip";
}

void ProviderTest::listsComeGzippedToClientsThatTakeIt()
{
    QFETCH(QString, action);
    QFETCH(QString, accepted);
    QFETCH(QString, encoding);
    // Sent without an explicit Accept-Encoding; the list must come back without a content-encoding
    // header, and its body is the reference for the packed replies.
    const Reply plain = get(m_provider.port(), api(action));
    QCOMPARE(plain.status, 200);
    QVERIFY(!plain.headers.contains("content-encoding"));
    // The same list twice: the packed form is made once and kept.
    for (int round = 0; round < 2; ++round) {
        const Reply packed =
            get(m_provider.port(), api(action), {{"Accept-Encoding", accepted.toStdString()}});
        QCOMPARE(packed.status, 200);
        // httplib unpacks the body, but the header still shows the encoding the server chose; an
        // empty expectation means no such header.
        QCOMPARE(packed.headers.value("content-encoding"), encoding);
        QVERIFY(packed.headers.value("content-type").startsWith("application/json"));
        QCOMPARE(packed.body, plain.body); // unpacked by the client
    }
}

void ProviderTest::guideSpansSeveralDaysWithArchiveMarks()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonArray archived =
        json(get(m_provider.port(), api("get_simple_data_table", "&stream_id=1")))["epg_listings"].toArray();
    QVERIFY(archived.size() > 24);
    qint64 first = 0, last = 0, previousStop = 0;
    int onAir = 0, withArchive = 0;
    for (const QJsonValue &value : archived) {
        const QJsonObject listing = value.toObject();
        QVERIFY(listing.value("id").isString());
        const qint64 start = listing.value("start_timestamp").toString().toLongLong();
        const qint64 stop = listing.value("stop_timestamp").toString().toLongLong();
        QVERIFY(stop > start);
        // previousStop is still zero for the first listing, so that one has no contiguity check;
        // after it, each programme starts where the previous one stopped.
        if (previousStop)
            QCOMPARE(start, previousStop);
        previousStop = stop;
        // Only the first listing sets first, since its start is never zero.
        first = first ? first : start;
        last = stop;
        // start and end are local-time text that must name the same second as the numeric
        // timestamps.
        QCOMPARE(QDateTime::fromString(listing.value("start").toString(), "yyyy-MM-dd HH:mm:ss")
                     .toSecsSinceEpoch(),
                 start);
        QCOMPARE(
            QDateTime::fromString(listing.value("end").toString(), "yyyy-MM-dd HH:mm:ss").toSecsSinceEpoch(),
            stop);
        const auto title = QByteArray::fromBase64Encoding(listing.value("title").toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
        // Titles must decode as strict base64 to non-empty text; descriptions only need to decode.
        QVERIFY(title && !title.decoded.isEmpty());
        QVERIFY(QByteArray::fromBase64Encoding(listing.value("description").toString().toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors));
        const bool archive = listing.value("has_archive").toInt() == 1;
        // An archive mark is allowed only on programmes that have ended, with 5 s of slack for a
        // programme ending while the request is answered.
        QVERIFY(!archive || stop <= now + 5);
        withArchive += archive ? 1 : 0;
        onAir += start <= now && now < stop ? 1 : 0;
    }
    // The guide covers more than two days back and more than one day ahead, with exactly one
    // programme on air now.
    QVERIFY(first < now - 2 * 86400);
    QVERIFY(last > now + 86400);
    QCOMPARE(onAir, 1);
    QVERIFY(withArchive > 10);

    const QJsonArray plain =
        json(get(m_provider.port(), api("get_simple_data_table", "&stream_id=2")))["epg_listings"].toArray();
    QVERIFY(!plain.isEmpty());
    for (const QJsonValue &value : plain)
        QCOMPARE(value["has_archive"].toInt(), 0);

    // An unknown stream id gives an empty listing rather than an error.
    QVERIFY(json(get(m_provider.port(), api("get_simple_data_table", "&stream_id=99999")))["epg_listings"]
                .toArray()
                .isEmpty());
}

void ProviderTest::detailsOfMoviesAndSeries()
{
    const QJsonObject movie =
        json(get(m_provider.port(),
                 api("get_vod_info", "&vod_id=" + QString::number(ProviderProcess::firstMovieId))))
            .object();
    const QJsonObject info = movie.value("info").toObject();
    for (const char *key : {"description", "plot", "cover_big", "releasedate", "duration", "director", "cast",
                            "youtube_trailer", "movie_image"})
        QVERIFY2(info.value(key).isString(), key);
    // Movie files are mkv, which matches the movie address used in
    // playAddressesCheckAccountAndItem.
    QCOMPARE(movie["movie_data"]["container_extension"].toString(), QString("mkv"));

    const QJsonObject series =
        json(get(m_provider.port(),
                 api("get_series_info", "&series_id=" + QString::number(ProviderProcess::firstSeriesId))))
            .object();
    QVERIFY(series.value("info").isObject());
    QVERIFY(series["info"]["cover"].isString());
    const QJsonArray seasons = series.value("seasons").toArray();
    const QJsonObject episodes = series.value("episodes").toObject();
    QVERIFY(!seasons.isEmpty());
    // There is one episodes entry per season, keyed by the season number as a string, e.g. "1".
    QCOMPARE(episodes.keys().size(), seasons.size());
    for (const QJsonValue &season : seasons) {
        QVERIFY(season["name"].isString());
        QVERIFY(season["cover"].isString());
        const QString key = QString::number(season["season_number"].toInt());
        QVERIFY(episodes.contains(key));
        for (const QJsonValue &episode : episodes.value(key).toArray()) {
            QVERIFY(episode["id"].isString());
            QVERIFY(episode["title"].isString());
            QVERIFY(episode["info"].isObject());
            QVERIFY(episode["info"]["movie_image"].isString());
            QVERIFY(episode["added"].isString());
            QCOMPARE(episode["container_extension"].toString(), QString("mp4"));
            // Each episode lists the season it sits under.
            QCOMPARE(episode["season"].toInt(), season["season_number"].toInt());
        }
    }
    QCOMPARE(episodes.value("1").toArray().first()["id"].toString(),
             QString::number(ProviderProcess::firstEpisodeId));

    // Unknown items answer an empty list, as panels do.
    QVERIFY(json(get(m_provider.port(), api("get_vod_info", "&vod_id=1"))).isArray());
    QVERIFY(json(get(m_provider.port(), api("get_series_info", "&series_id=1"))).isArray());
}

void ProviderTest::m3uListsTheAccount_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("liveExtension");
    // output=ts gives ".ts" live addresses and output=m3u8 gives ".m3u8"; the static file uses ts.
    QTest::addRow("get.php ts") << "/get.php?username=demo&password=demo&type=m3u_plus&output=ts"
                                << ".ts";
    QTest::addRow("get.php hls") << "/get.php?username=demo&password=demo&type=m3u_plus&output=m3u8"
                                 << ".m3u8";
    QTest::addRow("static file") << "/m3u/demo.m3u"
                                 << ".ts";
}

void ProviderTest::m3uListsTheAccount()
{
    QFETCH(QString, path);
    QFETCH(QString, liveExtension);
    const Reply reply = get(m_provider.port(), path);
    QCOMPARE(reply.status, 200);
    const QStringList lines = QString::fromUtf8(reply.body).split('\n', Qt::SkipEmptyParts);
    // The header line points players at the gzipped XMLTV guide on the same provider.
    QVERIFY(lines.first().startsWith("#EXTM3U x-tvg-url=\"" + m_provider.baseUrl() + "/guide.xml.gz\""));
    static const QRegularExpression extinf(
        R"re(^#EXTINF:-1 .*tvg-name="([^"]+)" tvg-logo="(http[^"]+)" group-title="([^"]+)",)re");
    int live = 0, movies = 0, episodes = 0;
    QStringList guarded;
    for (int i = 1; i + 1 < lines.size(); i += 2) {
        QVERIFY2(extinf.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        QStringList options;
        // The i + 2 bound makes sure an address line is still left after the option lines.
        while (i + 2 < lines.size() && lines.at(i + 1).startsWith("#EXTVLCOPT:"))
            options << lines.at(++i);
        const QString address = lines.at(i + 1);
        QVERIFY(address.startsWith(m_provider.baseUrl() + "/"));
        if (address.contains("/guarded/")) {
            guarded << options.join(' ') + ' ' + address.section('/', 3);
        } else if (address.contains("/movie/")) {
            ++movies;
        } else if (address.contains("/series/")) {
            ++episodes;
            // Episode names end in " Sxx Exx", taken from the tvg-name capture of the same EXTINF
            // line.
            QVERIFY(QRegularExpression(" S[0-9]{2} E[0-9]{2}$")
                        .match(extinf.match(lines.at(i)).captured(1))
                        .hasMatch());
        } else {
            ++live;
            // Flussonic-style channels stream MPEG-TS from ".../mpegts".
            QVERIFY2(address.endsWith(liveExtension) ||
                         (liveExtension == ".ts" && address.endsWith("/mpegts")),
                     qPrintable(address));
        }
    }
    QCOMPARE(live, catalogueSize);
    QCOMPARE(movies, catalogueSize);
    // At least two episodes per series on average.
    QVERIFY(episodes >= catalogueSize * 2);
    // The header-guarded stream comes last, its headers once in option lines and once in the
    // address's suffix.
    const QString referrer = m_provider.baseUrl() + "/portal/";
    QCOMPARE(
        guarded,
        (QStringList{"#EXTVLCOPT:http-user-agent=QevGuarded/2.1 (X11; Linux x86_64) "
                     "#EXTVLCOPT:http-referrer=" +
                         referrer + " guarded/live.ts",
                     " guarded/live.ts|User-Agent=QevGuarded%2F2.1%20%28X11%3B%20Linux%20x86_64%29&Referer=" +
                         QUrl::toPercentEncoding(referrer)}));

    // A wrong password on get.php answers 401, not an empty list.
    QCOMPARE(get(m_provider.port(), "/get.php?username=demo&password=wrong&type=m3u_plus").status, 401);
}

void ProviderTest::mediaIsMadeOnceAndReused()
{
    QTemporaryDir cache;
    const QString movie = QStringLiteral("/movie/demo/demo/%1.mkv").arg(ProviderProcess::firstMovieId);
    // The file this provider makes in the cache; the second start must reuse it rather than make
    // it again.
    const QString made = cache.filePath("media-v2/movie.mkv");
    ProviderProcess provider;
    QVERIFY2(provider.start({}, {"--media-cache", cache.path()}), qPrintable(provider.errorString()));
    // The API answers while ffmpeg runs; media requests wait for it.
    QCOMPARE(json(get(provider.port(), api("")))["user_info"]["auth"].toInt(), 1);
    QCOMPARE(get(provider.port(), movie).status, 200);
    QVERIFY(QFile::exists(made));
    const QDateTime madeAt = QFileInfo(made).lastModified();

    provider.stop();
    QVERIFY2(provider.start({}, {"--media-cache", cache.path()}), qPrintable(provider.errorString()));
    QCOMPARE(get(provider.port(), movie).status, 200);
    // An unchanged modification time shows the file was not made again, and the single "media-v2"
    // directory shows nothing else was written to the cache.
    QCOMPARE(QFileInfo(made).lastModified(), madeAt);
    QCOMPARE(QDir(cache.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"media-v2"});
}

void ProviderTest::missingFfmpegIsReported()
{
    QTemporaryDir cache;
    QTemporaryDir emptyPath;
    // PATH points to an empty directory only while the child starts, so it inherits an environment
    // without ffmpeg. PATH is restored before QVERIFY, so later slots are unaffected.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    ProviderProcess provider;
    const bool started = provider.start({}, {"--media-cache", cache.path()});
    qputenv("PATH", path);
    QVERIFY2(started, qPrintable(provider.errorString()));
    const Reply reply =
        get(provider.port(), QStringLiteral("/movie/demo/demo/%1.mkv").arg(ProviderProcess::firstMovieId));
    // A missing tool gives 503 with "ffmpeg" in the body, not a hang or an empty file.
    QCOMPARE(reply.status, 503);
    QVERIFY(reply.body.contains("ffmpeg"));
    // Everything but the media still works.
    QCOMPARE(json(get(provider.port(), api("get_vod_streams"))).array().size(), 40);
}

void ProviderTest::movieHasTwoAudioAndTwoSubtitleTracks()
{
    const Reply movie =
        get(m_provider.port(), QStringLiteral("/movie/demo/demo/%1.mkv").arg(ProviderProcess::firstMovieId));
    QCOMPARE(movie.status, 200);
    QTemporaryDir dir;
    // ffprobe reads a path, so the body is written to a temporary file first.
    QFile file(dir.filePath("movie.mkv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(movie.body);
    file.close();
    const QStringList streams = probeStreams(file.fileName());
    // The order matters: video, then English and French audio, then English and French subtitles.
    QCOMPARE(streams, QStringList({"video", "audio:eng", "audio:fre", "subtitle:eng", "subtitle:fre"}));

    const Reply episode = get(
        m_provider.port(), QStringLiteral("/series/demo/demo/%1.mp4").arg(ProviderProcess::firstEpisodeId));
    QCOMPARE(episode.status, 200);
    QFile episodeFile(dir.filePath("episode.mp4"));
    QVERIFY(episodeFile.open(QIODevice::WriteOnly));
    episodeFile.write(episode.body);
    episodeFile.close();
    const QStringList episodeStreams = probeStreams(episodeFile.fileName());
    // Episodes have one video and one more stream, with no language tracks.
    QCOMPARE(episodeStreams.size(), 2);
    QVERIFY(episodeStreams.first().startsWith("video"));
}

void ProviderTest::rangeRequestsGetPartialContent()
{
    const QString path = QStringLiteral("/movie/demo/demo/%1.mkv").arg(ProviderProcess::firstMovieId);
    const Reply whole = get(m_provider.port(), path);
    QCOMPARE(whole.status, 200);
    // The whole file must exceed 20000 bytes so both ranges fall inside it.
    QVERIFY(whole.body.size() > 20000);

    // Ranges are inclusive: 1000-1999 is 1000 bytes starting at offset 1000, and content-range
    // reports the full size after the slash.
    const Reply part = get(m_provider.port(), path, {{"Range", "bytes=1000-1999"}});
    QCOMPARE(part.status, 206);
    QCOMPARE(part.headers.value("content-range"),
             QStringLiteral("bytes 1000-1999/%1").arg(whole.body.size()));
    QCOMPARE(part.body, whole.body.mid(1000, 1000));

    // A suffix range: the last 500 bytes.
    const Reply tail = get(m_provider.port(), path, {{"Range", "bytes=-500"}});
    QCOMPARE(tail.status, 206);
    QCOMPARE(tail.body, whole.body.right(500));
}

// The guarded stream refuses any request without exactly its user agent and referrer (the
// accepted request is a live stream without end: the playback tests play it), and the
// provider records what each stream request carried.
void ProviderTest::guardedStreamNeedsItsHeaders()
{
    const std::string agent = "QevGuarded/2.1 (X11; Linux x86_64)";
    const std::string referrer = (m_provider.baseUrl() + "/portal/").toStdString();
    // Clearing first means the list read below holds only the requests made in this slot.
    QCOMPARE(get(m_provider.port(), "/control/requests?clear=1").status, 200);
    // Missing headers, one header alone, a prefixed agent and a suffixed referrer are all refused,
    // so both headers must match exactly.
    const QList<httplib::Headers> refused{
        {},
        {{"User-Agent", agent}},
        {{"Referer", referrer}},
        {{"User-Agent", "x" + agent}, {"Referer", referrer}},
        {{"User-Agent", agent}, {"Referer", referrer + "x"}},
    };
    for (const httplib::Headers &headers : refused)
        QCOMPARE(get(m_provider.port(), "/guarded/live.ts", headers).status, 403);
    QCOMPARE(get(m_provider.port(), "/live/demo/demo/1.m3u8", {{"User-Agent", "Other/1"}}).status, 200);

    const QJsonArray recorded =
        ProviderProcess::requestsOf(get(m_provider.port(), "/control/requests?clear=1").body.toStdString());
    // The five refused requests and one accepted request, in the order sent: entry 1 carried only
    // the agent and entry 2 only the referrer.
    QCOMPARE(recorded.size(), refused.size() + 1);
    QCOMPARE(recorded.at(1)["user_agent"].toString(), QString::fromStdString(agent));
    QCOMPARE(recorded.at(2)["referer"].toString(), QString::fromStdString(referrer));
    QCOMPARE(recorded.last()["path"].toString(), QStringLiteral("/live/demo/demo/1.m3u8"));
    QCOMPARE(recorded.last()["user_agent"].toString(), QStringLiteral("Other/1"));
    // The previous read emptied the list; an empty list now also shows that /control/requests
    // calls are not recorded.
    QVERIFY(ProviderProcess::requestsOf(get(m_provider.port(), "/control/requests").body.toStdString()).isEmpty());
}

void ProviderTest::playAddressesCheckAccountAndItem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // Addresses hold the user and password as path segments, and the extension must match the
    // item's container.
    QTest::addRow("movie") << QStringLiteral("/movie/demo/demo/%1.mkv").arg(ProviderProcess::firstMovieId)
                           << 200;
    QTest::addRow("movie, wrong extension")
        << QStringLiteral("/movie/demo/demo/%1.mp4").arg(ProviderProcess::firstMovieId) << 404;
    QTest::addRow("movie, wrong password")
        << QStringLiteral("/movie/demo/x/%1.mkv").arg(ProviderProcess::firstMovieId) << 401;
    QTest::addRow("unknown movie") << "/movie/demo/demo/3.mkv" << 404;
    QTest::addRow("episode")
        << QStringLiteral("/series/demo/demo/%1.mp4").arg(ProviderProcess::firstEpisodeId) << 200;
    QTest::addRow("unknown episode") << "/series/demo/demo/1000199.mp4" << 404;
    QTest::addRow("hls playlist") << "/live/demo/demo/1.m3u8" << 200;
    QTest::addRow("live, wrong password") << "/live/demo/x/1.ts" << 401;
    QTest::addRow("unknown channel") << "/live/demo/demo/9999.ts" << 404;
    // Artwork addresses carry no account and answer 200.
    QTest::addRow("logo") << "/images/logo/1.png" << 200;
    QTest::addRow("poster") << QStringLiteral("/images/poster/%1.png").arg(ProviderProcess::firstMovieId)
                            << 200;
}

void ProviderTest::playAddressesCheckAccountAndItem()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const Reply reply = get(m_provider.port(), path);
    QCOMPARE(reply.status, status);
    if (path.endsWith(".png"))
        QVERIFY(reply.body.startsWith("\x89PNG\r\n\x1a\n"));
}

void ProviderTest::liveStreamsAreTransportStreams()
{
    // MPEG-TS: an endless body; take the first few hundred kilobytes and hang up.
    httplib::Client client("127.0.0.1", m_provider.port());
    client.set_read_timeout(60, 0);
    QByteArray received;
    // Returning false from the receiver makes httplib stop reading, which is how the endless
    // stream is cut after 300 KiB.
    client.Get("/live/demo/demo/1.ts", [&](const char *data, size_t length) {
        received.append(data, qsizetype(length));
        return received.size() < 300 * 1024;
    });
    QVERIFY(received.size() >= 300 * 1024);
    // Trimmed to whole packets: 307300 bytes give 1634 packets, i.e. 307192 bytes.
    QVERIFY(isTransportStream(received.left(received.size() / 188 * 188)));

    // HLS: a sliding live window whose segments are transport streams too.
    const QString playlist = QString::fromUtf8(get(m_provider.port(), "/live/demo/demo/1.m3u8").body);
    QVERIFY(playlist.startsWith("#EXTM3U"));
    QVERIFY(playlist.contains("#EXT-X-MEDIA-SEQUENCE:"));
    QVERIFY(!playlist.contains("#EXT-X-ENDLIST"));
    // Multiline mode makes ^ and $ match each line, so the first segment line under /hls/ is
    // captured.
    const auto segment =
        QRegularExpression("^(/hls/[^\\n]+\\.ts)$", QRegularExpression::MultilineOption).match(playlist);
    QVERIFY(segment.hasMatch());
    const Reply first = get(m_provider.port(), segment.captured(1));
    QCOMPARE(first.status, 200);
    QVERIFY(isTransportStream(first.body));
}

// /control/live?rate=N puts the live loop on air N times as fast (benchmarks play an hour in a
// minute): the HLS window moves on and a transport stream sends that much faster; the numbers
// carry on across a change and the answer tells the loop's own rate in bytes.
void ProviderTest::liveRateSpeedsTheBroadcastUp()
{
    const int port = m_provider.port();
    // Resets the rate to 1 even when a check below returns early, so later slots see a normal
    // broadcast.
    const auto guard = qScopeGuard([port] { get(port, "/control/live?rate=1"); });
    // Zero, negative, non-numeric and too-large rates all answer 400.
    for (const char *refused : {"0", "-2", "fast", "5000"})
        QCOMPARE(get(port, QStringLiteral("/control/live?rate=") + refused).status, 400);
    const QJsonObject normal = json(get(port, "/control/live")).object();
    QCOMPARE(normal["rate"].toDouble(), 1.0);
    // The loop: 250 kbit/s of video and 48 of sound, in MPEG-TS.
    const double bytesPerSecond = normal["bytes_per_second"].toDouble();
    // 250 plus 48 kbit/s is about 37250 bytes/s before MPEG-TS overhead, so the answer must fall
    // between 20000 and 100000.
    QVERIFY2(bytesPerSecond > 20000 && bytesPerSecond < 100000, qPrintable(QString::number(bytesPerSecond)));

    const auto onAir = [port] {
        const QString playlist = QString::fromUtf8(get(port, "/live/demo/demo/1.m3u8").body);
        // The window's first sequence number, or 0 if the tag is missing.
        return QRegularExpression("#EXT-X-MEDIA-SEQUENCE:(\\d+)").match(playlist).captured(1).toLongLong();
    };
    const qint64 before = onAir();
    QCOMPARE(json(get(port, "/control/live?rate=500")).object()["rate"].toDouble(), 500.0);
    // Forty segments are over a minute and a half of the loop at its own pace.
    QTRY_VERIFY_WITH_TIMEOUT(onAir() >= before + 40, 20000);

    // A minute and a half of the stream arrives well before a minute and a half has passed.
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    QByteArray received;
    QDeadlineTimer deadline(30000);
    client.Get("/live/demo/demo/1.ts", [&](const char *data, size_t length) {
        received.append(data, qsizetype(length));
        // Reading stops after 90 seconds' worth of stream, e.g. 90 × 37250 = 3352500 bytes, or
        // when 30 s have passed. Stopping on the deadline leaves too little data, so the check
        // after the read fails.
        return received.size() < 90 * bytesPerSecond && !deadline.hasExpired();
    });
    QVERIFY(received.size() >= 90 * bytesPerSecond);
    QVERIFY(isTransportStream(received.left(received.size() / 188 * 188)));

    // Back at a broadcast's pace the numbers go on from where the fast clock left them.
    const qint64 fast = onAir();
    get(port, "/control/live?rate=1");
    // Going back to rate 1 must not reset the sequence number.
    QVERIFY(onAir() >= fast);
}

void ProviderTest::catchUpServesTheArchive_data()
{
    // Computed when the data function runs, as local time in the "yyyy-MM-dd:HH-mm" form the
    // timeshift address expects: two hours back and two hours ahead.
    const QString start = QDateTime::currentDateTime().addSecs(-7200).toString("yyyy-MM-dd:HH-mm");
    const QString later = QDateTime::currentDateTime().addSecs(7200).toString("yyyy-MM-dd:HH-mm");
    auto path = [](const QString &stream, const QString &from, const QString &minutes) {
        return "/streaming/timeshift.php?username=demo&password=demo&stream=" + stream + "&start=" + from +
               "&duration=" + minutes;
    };
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addRow("archived channel") << path("1", start, "60") << 200;
    QTest::addRow("channel without archive") << path("2", start, "60") << 404;
    QTest::addRow("future programme") << path("1", later, "60") << 404;
    // A space instead of ':' and ':' instead of '-' do not fit the expected form, so the answer is
    // 400.
    QTest::addRow("malformed start") << path("1", "2024-04-05 19:34", "60") << 400;
    QTest::addRow("no duration") << path("1", start, "") << 400;
    QTest::addRow("wrong password") << "/streaming/timeshift.php?username=demo&password=x&stream=1&start=" +
                                           start + "&duration=60"
                                    << 401;
}

void ProviderTest::catchUpServesTheArchive()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const Reply reply = get(m_provider.port(), path);
    QCOMPARE(reply.status, status);
    // Only the archive that is served is checked as a transport stream, trimmed to whole packets.
    if (status == 200)
        QVERIFY(isTransportStream(reply.body.left(reply.body.size() / 188 * 188)));
}

void ProviderTest::playRequestsAreListed()
{
    const int port = m_provider.port();
    // Called with true it returns the list and empties it, as the last two checks show; here it
    // throws away whatever earlier slots recorded.
    m_provider.playRequests(true);
    const QString movie = QStringLiteral("/movie/demo/demo/%1.mkv").arg(ProviderProcess::firstMovieId);
    // A range request still counts as a play request.
    QCOMPARE(get(port, movie, {{"Range", "bytes=0-99"}}).status, 206);
    QCOMPARE(get(port, "/images/logo/1.png").status, 200);
    QVERIFY(json(get(port, api("get_live_streams"))).isArray());
    QCOMPARE(get(port, "/live/demo/demo/1.m3u8?token=7").status, 200);
    // Refused ones are asked for all the same.
    QCOMPARE(get(port, "/live/demo/x/1.ts").status, 401);
    // Artwork, the player API and control routes are not play requests; queries are kept.
    const QStringList expected{movie, "/live/demo/demo/1.m3u8?token=7", "/live/demo/x/1.ts"};
    // Listed in the order asked for, with the query string kept.
    QCOMPARE(m_provider.playRequests(true), expected);
    QCOMPARE(m_provider.playRequests(), QStringList());
}

void ProviderTest::faultsBreakTheirRoute_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("broken"); // a GET path, or "POST" for the device record
    QTest::addColumn<QString>("expect"); // "500", "garbage", "cut", "timeout", "late"
    // Faults are "kind:target", where the target is a player action, a route prefix such as
    // "/movie/", "login" or "playlist_information"; a bare kind breaks every route.
    QTest::addRow("500 on the device record") << "500:playlist_information"
                                              << "POST"
                                              << "500";
    QTest::addRow("500 on movies by path") << "500:/movie/"
                                           << "/movie/demo/demo/10001.mkv"
                                           << "500";
    QTest::addRow("garbage JSON") << "garbage:get_live_streams" << api("get_live_streams") << "garbage";
    QTest::addRow("truncated login") << "truncated:login" << api("") << "cut";
    QTest::addRow("hang") << "hang:get_vod_streams" << api("get_vod_streams") << "timeout";
    QTest::addRow("slow") << "slow:get_series" << api("get_series") << "late";
    QTest::addRow("everywhere") << "500" << api("get_vod_categories") << "500";
}

void ProviderTest::faultsBreakTheirRoute()
{
    QFETCH(QString, fault);
    QFETCH(QString, broken);
    QFETCH(QString, expect);
    const int port = m_provider.port();
    QCOMPARE(get(port, "/control/fault?set=" + fault).status, 200);
    // Clears the fault if a check returns early, so the shared provider is healthy for later
    // slots.
    auto cleanup = qScopeGuard([port] { get(port, "/control/fault?clear=1"); });

    if (broken == "POST") {
        const Reply reply =
            post(port, "/api/playlist_information",
                 {{"data", QJsonObject{{"mac_address", "00:00:00:00:00:01"}}}, {"non_encrypted", 1}});
        QCOMPARE(reply.status, 500);
    } else if (expect == "500") {
        QCOMPARE(get(port, broken).status, 500);
    } else if (expect == "garbage") {
        const Reply reply = get(port, broken);
        QCOMPARE(reply.status, 200);
        // The reply is 200 but its body must fail to parse as JSON.
        QJsonParseError error{};
        QJsonDocument::fromJson(reply.body, &error);
        QVERIFY(error.error != QJsonParseError::NoError);
    } else if (expect == "cut") {
        // The body stops before its announced length: the client sees a failed read.
        QVERIFY(get(port, broken).failed);
    } else if (expect == "timeout") {
        // Read timeout of 1 s: the hanging route never answers within it.
        QVERIFY(get(port, broken, {}, 1).failed);
    } else if (expect == "late") {
        // The slow route misses a 1 s timeout but answers 200 within the default 60 s.
        QVERIFY(get(port, broken, {}, 1).failed);
        QCOMPARE(get(port, broken).status, 200);
    }

    // Other routes stay healthy unless the fault is global.
    if (fault.contains(':'))
        QVERIFY(json(get(port, api("get_series_categories"))).isArray());

    // Dismissed so the clear can be sent here and its status checked.
    cleanup.dismiss();
    QCOMPARE(get(port, "/control/fault?clear=1").status, 200);
    // The device record route is POST, so the login request is used to check it instead.
    if (expect != "timeout")
        QVERIFY(!get(port, broken == "POST" ? api("") : broken).failed);
}

void ProviderTest::faultFromTheCommandLine()
{
    ProviderProcess provider;
    // --fault may be given more than once, and each one adds a fault.
    QVERIFY2(provider.start({}, {"--fault", "500:get_live_categories", "--fault", "hang:login"}),
             qPrintable(provider.errorString()));
    QCOMPARE(get(provider.port(), api("get_live_categories")).status, 500);
    QCOMPARE(get(provider.port(), api("get_vod_categories")).status, 200);
    // A hanging request does not keep the provider from stopping.
    httplib::Client client("127.0.0.1", provider.port());
    // The client is captured by reference and outlives the thread, because join comes before the
    // end of the function.
    std::thread hanging([&client] { client.Get(api("").toStdString()); });
    // Gives the login request time to reach the provider and hang before the stop.
    QTest::qWait(300);
    provider.stop();
    QVERIFY(!provider.isRunning());
    // Returns only once the Get in the thread has ended, which needs the stop to have closed the
    // hanging request.
    hanging.join();
}

// Runs the tests under a QCoreApplication, without a GUI. The moc include is needed because
// Q_OBJECT is used in this .cpp file.
QTEST_GUILESS_MAIN(ProviderTest)
#include "tst_provider.moc"
