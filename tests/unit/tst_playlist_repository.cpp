/*
 * Unit tests for the playlist repository, run against a local fake Xtream and service server
 * through a test registry. They cover how playlist records and addresses are parsed, login
 * outcomes, the server clock offset, connection limits, settings values, start-up loading,
 * deleting and adding playlists, and the signals the repository and blocs publish. Each test
 * builds a fresh Fixture, then scripts server replies with setAction or setService before it calls
 * a repository coroutine. The coroutine is driven to completion with QCoro::waitFor, and later
 * bloc states are polled with QTRY_ macros, each bounded by patience. Data-driven tests pair an
 * X_data function that adds rows with X, which reads each column through QFETCH.
 */
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/user/user_bloc.h"
#include "models/playlist_model.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/xmltv_guide.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/settings.h"
#include "shared/utils/language_strings.h"
#include "support/fake_xtream_server.h"
#include "support/local_zone.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <chrono>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Upper bound in milliseconds for every QTRY wait. A QTRY check passes as soon as its condition
// holds, so 15000 only matters when a state never arrives.
constexpr int patience = 15000;

// QDateTime::fromSecsSinceEpoch gives local time, so the text is the machine's wall clock for that
// instant. Sent as the server's time_now beside the same seconds, it yields a clock offset of 0.
// It is the baseline that loginAnswers shifts with clockOffset.
QString localText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

// Compact JSON body for setService replies, so a whole reply can be written as a QJsonObject
// literal.
QByteArray toJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Two entries: one under a /live/ path and one under a /movie/ path. expiredAccountFallsBackToM3u
// expects exactly one channel, titled News One, and one movie from it.
const QByteArray m3uText = "#EXTM3U\n"
                           "#EXTINF:-1 tvg-name=\"News One\" tvg-logo=\"\" group-title=\"News\",News One\n"
                           "http://127.0.0.1/live/u/p/1.ts\n"
                           "#EXTINF:-1 tvg-name=\"A Film\" tvg-logo=\"\" group-title=\"Films\",A Film\n"
                           "http://127.0.0.1/movie/u/p/2.mp4\n";

// A registry on a fake service and Xtream server, with the core box open and a fast hand-over
// to the home screen.
struct Fixture
{
    // Started first in the constructor, because the registry is built from its service address. As
    // a member declared before registry, it is destroyed after the registry.
    FakeXtreamServer server;
    // Held by pointer so it can be created only after server.start() has fixed the address.
    std::unique_ptr<TestRegistry> registry;

    // The steps run in order: start the server, build the registry on its address, open core
    // storage, then set the device id and the home delay.
    Fixture()
    {
        server.start();
        registry = std::make_unique<TestRegistry>(server.serviceBaseUrl());
        // Blocks until core storage is open, since tests read and write core data right after
        // construction.
        QCoro::waitFor(storage().initCoreStorage());
        // This id comes back as mac_address in the playlist_information request body.
        // startSelectsWithStaleRecentId also expects it lower-cased as the session's
        // deviceAddress.
        util().session().deviceId = u"AA:BB:CC:DD:EE:FF"_s;
        // Keeps the hand-over to the home screen short, so QTRY checks on homeRequests settle in
        // milliseconds.
        repository().setHomeDelay(20ms);
    }

    // Scripts the reply to the action with no name, which these tests use as the login. The server
    // timestamp is now + clockOffset while the wall-clock text stays at now. For example,
    // clockOffset -5400 sends a timestamp 90 minutes behind its text, and login() then expects
    // serverTimeOffset() to be -5400. The HTTP status defaults to 200.
    void loginAnswers(const QByteArray &expDate, int status = 200, qint64 clockOffset = 0)
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        server.setAction(QString(), FakeXtreamServer::loginReply(expDate, now + clockOffset, localText(now)),
                         status);
    }

    // Xtream-style get.php address on the fake server with credentials u and p and output=ts. It
    // is the default address of playlistRecord, and the ts output is why
    // startSelectsWithStaleRecentId expects a .ts play URL.
    QString xtreamUrl() const
    {
        return server.baseUrl() + u"/get.php?username=u&password=p&type=m3u_plus&output=ts"_s;
    }

    // The record is marked m3u but by default points at the Xtream address. Whether it is treated
    // as an account is therefore decided by the login, not by the type field. An empty url picks
    // xtreamUrl().
    QJsonObject playlistRecord(const QString &id, const QString &url = QString()) const
    {
        return QJsonObject{{u"id"_s, id},
                           {u"name"_s, u"List "_s + id},
                           {u"url"_s, url.isEmpty() ? xtreamUrl() : url},
                           {u"playlist_type"_s, u"m3u"_s}};
    }

    // Each accessor looks its object up in the registry on every call. announcesWithoutHolders
    // leaves the three bloc accessors unused and then checks that no bloc was built.
    PlaylistRepository &repository() { return registry->get<PlaylistRepository>(); }
    StorageRepository &storage() { return registry->get<StorageRepository>(); }
    UtilRepository &util() { return registry->get<UtilRepository>(); }
    PlayListBloc &playlists() { return registry->get<PlayListBloc>(); }
    ContentBloc &contents() { return registry->get<ContentBloc>(); }
    UserBloc &user() { return registry->get<UserBloc>(); }
    RecordingShell &shell() { return registry->shell(); }

    // Ids of the published playlists in order. Before any publication the optional is empty, and
    // value_or turns that into an empty list.
    QStringList playlistIds()
    {
        QStringList ids;
        for (const PlayListModel &playlist : playlists().state().playlists.value_or(PlayListModels{}))
            ids << playlist.id;
        return ids;
    }

    // Publishes the playlists and selects one, as a start-up would.
    void startWith(const QList<QJsonObject> &records, const QString &selected)
    {
        PlayListModels models;
        for (const QJsonObject &record : records)
            models << PlayListModel::fromJson(record);
        playlists().updatePlayList(models);
        QTRY_COMPARE_WITH_TIMEOUT(toString(playlists().state().status),
                                  toString(PlayListProcessStatus::UPDATED), patience);
        playlists().selectPlayList(selected, false);
        QTRY_COMPARE_WITH_TIMEOUT(playlists().state().selectedPlaylistId, std::optional<QString>(selected),
                                  patience);
        QTRY_COMPARE_WITH_TIMEOUT(toString(contents().state().status), toString(ContentProcessStatus::LOADED),
                                  patience);
    }
};

} // namespace

// QtTest runs the private slots in declaration order. Each X_data slot supplies the rows for the
// slot X that follows it.
class PlaylistRepositoryTest : public QObject
{
    Q_OBJECT

private slots:
    void playlistRecords_data();
    void playlistRecords();
    void playlistRecordJson();
    void addressForms_data();
    void addressForms();
    void reservedCharactersInCredentials_data();
    void reservedCharactersInCredentials();
    void streamFormat_data();
    void streamFormat();
    void login_data();
    void login();
    void serverClock_data();
    void serverClock();
    void maxConnectionsOfTheLogin_data();
    void maxConnectionsOfTheLogin();
    void unreachableServer();
    void requestTimeLimitSetting_data();
    void requestTimeLimitSetting();
    void prebufferSetting_data();
    void prebufferSetting();
    void serverThatNeverAnswers();
    void nullListsInTheDeviceRecord_data();
    void nullListsInTheDeviceRecord();

    void startSelectsWithStaleRecentId();
    void languageRestore_data();
    void languageRestore();
    void expiredAccountFallsBackToM3u();
    void offlineStartUsesStoredData();
    void offlineStartWithoutData();
    void deleteSelected_data();
    void deleteSelected();
    void deleteFailures();
    void deleteEmptiesTheBox();
    void deleteDropsTheGuide_data();
    void deleteDropsTheGuide();
    void addPlaylist();
    void refusedBoxLoadsNothing();
    void statesPublishOnlyChanges();
    void announcesWithoutHolders();
};

void PlaylistRepositoryTest::playlistRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");

    QTest::addRow("xc with trailing slash")
        << QByteArray(R"({"id":"1","name":"Mine","url":"http://h:8080/","username":"u","password":"p"})")
        << "http://h:8080/get.php?username=u&password=p"
        << "Mine"
        << "xc";
    QTest::addRow("xc without slash")
        << QByteArray(
               R"({"id":"1","name":"Mine","url":"http://h","playlist_type":"xc","username":"u","password":"p"})")
        << "http://h/get.php?username=u&password=p"
        << "Mine"
        << "xc";
    QTest::addRow("other type")
        << QByteArray(
               R"({"id":"1","name":5,"url":"http://h/","playlist_type":"m3u","username":"u","password":"p"})")
        << "http://h/"
        << "5"
        << "m3u";
    QTest::addRow("no password")
        << QByteArray(R"({"id":"1","name":null,"url":"http://h/list","username":"u","password":""})")
        << "http://h/list"
        << "Unknown"
        << "xc";
    QTest::addRow("empty name") << QByteArray(R"({"id":"1","name":"","url":"http://h/list"})")
                                << "http://h/list"
                                << "Unknown"
                                << "xc";
}

void PlaylistRepositoryTest::playlistRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, type);
    // fromJson receives the parsed object. An unparseable record would give an empty object here
    // rather than fail.
    const PlayListModel model = PlayListModel::fromJson(QJsonDocument::fromJson(record).object());
    QCOMPARE(model.url, url);
    QCOMPARE(model.playlistName, name);
    QCOMPARE(model.playlistType, type);
}

// toJson writes the address both as url and as origin_url, and the defaulted type as origin_type.
// fromJson must throw when id is missing or is not a string, as the two exception checks show with
// a numeric id of 4.
void PlaylistRepositoryTest::playlistRecordJson()
{
    const PlayListModel model = PlayListModel::fromJson(
        QJsonObject{{u"id"_s, u"4"_s}, {u"name"_s, u"N"_s}, {u"url"_s, u"http://h"_s}});
    const QJsonObject json = model.toJson();
    QCOMPARE(json.value("origin_url"_L1).toString(), u"http://h"_s);
    QCOMPARE(json.value("url"_L1).toString(), u"http://h"_s);
    QCOMPARE(json.value("origin_type"_L1).toString(), u"xc"_s);
    QCOMPARE(json.value("playlist_name"_L1).toString(), u"N"_s);
    QVERIFY_THROWS_EXCEPTION(std::exception, PlayListModel::fromJson(QJsonObject{{u"url"_s, u"http://h"_s}}));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             PlayListModel::fromJson(QJsonObject{{u"id"_s, 4}, {u"url"_s, u"http://h"_s}}));
}

// Rows for Xtream detection. A row expects true only when the server accepts the credentials
// parsed from the address. Lower-case keys win over upper-case ones, empty values are skipped, and
// a later key replaces an earlier one. With upper-case keys only, or with no credentials, the
// address is not an account and serverUrl is the whole address. Wrong credentials are still parsed
// and held, although the login fails. The /playlist/user/pass/ path form counts only when it
// includes a password.
void PlaylistRepositoryTest::addressForms_data()
{
    QTest::addColumn<QString>("tail");   // appended to the server's base address
    QTest::addColumn<QString>("server"); // "" stands for the base address
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("xtream");

    QTest::addRow("get.php with query") << "/get.php?username=u&password=p&type=m3u_plus&output=ts"
                                        << ""
                                        << "u"
                                        << "p" << true;
    QTest::addRow("query order and case") << "/get.php?type=m3u&password=p&USERNAME=u&username="
                                          << ""
                                          << "u"
                                          << "p" << true;
    QTest::addRow("upper-case keys only") << "/get.php?USERNAME=u&PASSWORD=p"
                                          << "/get.php?USERNAME=u&PASSWORD=p"
                                          << ""
                                          << "" << false;
    QTest::addRow("empty value is skipped") << "/get.php?username=u&password=&PASSWORD=p"
                                            << ""
                                            << "u"
                                            << "p" << true;
    QTest::addRow("later key wins") << "/get.php?USERNAME=x&username=u&password=p"
                                    << ""
                                    << "u"
                                    << "p" << true;
    QTest::addRow("wrong credentials") << "/get.php?username=u&password=wrong"
                                       << ""
                                       << "u"
                                       << "wrong" << false;
    QTest::addRow("playlist path") << "/playlist/u/p/m3u_plus"
                                   << ""
                                   << "u"
                                   << "p" << true;
    QTest::addRow("playlist path without password") << "/playlist/u"
                                                    << ""
                                                    << "u"
                                                    << "" << false;
    QTest::addRow("plain m3u") << "/lists/all.m3u"
                               << "/lists/all.m3u"
                               << ""
                               << "" << false;
}

void PlaylistRepositoryTest::addressForms()
{
    QFETCH(QString, tail);
    QFETCH(QString, server);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(bool, xtream);
    Fixture fixture;
    fixture.server.setCredentials(u"u"_s, u"p"_s);
    // A null expiry means the account never expires, so acceptance in these rows depends only on
    // the credentials.
    fixture.loginAnswers("null");
    const QString base = fixture.server.baseUrl();

    // The session is read even after a false result, because the parsed server and credentials are
    // held either way.
    const bool result = QCoro::waitFor(fixture.repository().checkIsXtreme(base + tail));
    QCOMPARE(result, xtream);
    const PlaylistSession &session = fixture.repository().session();
    QCOMPARE(session.serverUrl, base + server);
    QCOMPARE(session.username, username);
    QCOMPARE(session.password, password);
    // The API prefix is built from the server and the credentials. For
    // get.php?username=u&password=p it is base + /player_api.php?username=u&password=p. For a
    // plain list it is the whole address followed by empty credentials.
    QCOMPARE(session.apiPrefix,
             base + server + "/player_api.php?username=" + username + "&password=" + password);
}

// The same credentials in two address forms, with a space, #, &, / and ? percent-encoded in both.
void PlaylistRepositoryTest::reservedCharactersInCredentials_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addRow("query values") << "/get.php?username=u%20v&password=a%23b%26c%2Fd%3F&type=m3u_plus";
    QTest::addRow("playlist path") << "/playlist/u%20v/a%23b%26c%2Fd%3F/m3u_plus";
}

void PlaylistRepositoryTest::reservedCharactersInCredentials()
{
    QFETCH(QString, tail);
    Fixture fixture;
    // The fake server only accepts the decoded values, so the login succeeds only if the encoded
    // address was decoded and then encoded again when sent.
    fixture.server.setCredentials(u"u v"_s, u"a#b&c/d?"_s);
    fixture.loginAnswers("null");
    const QString base = fixture.server.baseUrl();
    // Held as plain text, sent encoded: the login goes through.
    const bool accepted = QCoro::waitFor(fixture.repository().checkIsXtreme(base + tail));
    // On failure the message lists every request the server saw, which shows how the credentials
    // went out.
    QVERIFY2(accepted, qPrintable(fixture.server.requests().join(u'\n')));
    const PlaylistSession &session = fixture.repository().session();
    QCOMPARE(session.username, u"u v"_s);
    QCOMPARE(session.password, u"a#b&c/d?"_s);
    // The prefix re-encodes the space, #, & and ?, but leaves / as it is, giving a%23b%26c/d%3F.
    QCOMPARE(session.apiPrefix, base + u"/player_api.php?username=u%20v&password=a%23b%26c/d%3F"_s);
}

// output=ts or mpegts gives ts, and output=m3u8 or hls gives m3u8. An address with no output gives
// ts. The row with output=m3u8 placed before the credentials also expects ts.
void PlaylistRepositoryTest::streamFormat_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("format");
    QTest::addRow("ts") << "http://h:8080/get.php?username=u&password=p&type=m3u_plus&output=ts"
                        << "ts";
    QTest::addRow("mpegts") << "http://h/get.php?username=u&password=p&output=mpegts"
                            << "ts";
    QTest::addRow("m3u8") << "http://h/get.php?username=u&password=p&output=m3u8"
                          << "m3u8";
    QTest::addRow("hls") << "http://h/get.php?username=u&password=p&output=hls"
                         << "m3u8";
    QTest::addRow("m3u8 then more") << "http://h/get.php?output=m3u8&username=u&password=p"
                                    << "ts";
    QTest::addRow("no output") << "http://h/list.m3u"
                               << "ts";
}

void PlaylistRepositoryTest::streamFormat()
{
    QFETCH(QString, url);
    QFETCH(QString, format);
    TestRegistry registry;
    PlaylistRepository &repository = registry.get<PlaylistRepository>();
    // Setting hls first means each row also shows that a second call replaces an earlier m3u8,
    // instead of keeping it when the new address gives ts.
    repository.setStreamFormat(u"http://h/?output=hls"_s);
    repository.setStreamFormat(url);
    QCOMPARE(repository.streamFormat(), format);
}

// The published column holds the expiry UserBloc should publish. A dash means no user state is
// published at all, while an empty value means an empty expiry is published. future is one day
// (86400 s) ahead and past is 60 s behind. A quoted or a bare integer gives the same text. A
// fractional value or a list is refused with nothing published. A non-numeric string is refused
// but still published.
void PlaylistRepositoryTest::login_data()
{
    QTest::addColumn<QByteArray>("expDate");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("published"); // expiry published by UserBloc; "-" for none
    const QByteArray future = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 86400);
    const QByteArray past = QByteArray::number(QDateTime::currentSecsSinceEpoch() - 60);
    QTest::addRow("valid") << QByteArray("\"" + future + "\"") << true << QString::fromLatin1(future);
    QTest::addRow("expired") << QByteArray("\"" + past + "\"") << false << QString::fromLatin1(past);
    QTest::addRow("null expiry") << QByteArray("null") << true << "";
    // An integral JSON number is read as the decimal text would be.
    QTest::addRow("numeric expiry") << future << true << QString::fromLatin1(future);
    QTest::addRow("numeric expiry in the past") << past << false << QString::fromLatin1(past);
    QTest::addRow("fractional expiry") << QByteArray("1700000000.5") << false << "-";
    QTest::addRow("expiry a list") << QByteArray("[1]") << false << "-";
    QTest::addRow("expiry not a number") << QByteArray("\"soon\"") << false << "soon";
}

void PlaylistRepositoryTest::login()
{
    QFETCH(QByteArray, expDate);
    QFETCH(bool, accepted);
    QFETCH(QString, published);
    Fixture fixture;
    // -5400 puts the server clock 90 minutes behind its wall-clock text. The offset is expected in
    // every row, so it is learnt whether or not the account is accepted.
    fixture.loginAnswers(expDate, 200, -5400);
    QSignalSpy userStates(&fixture.user(), &UserBloc::stateChanged);

    QCOMPARE(QCoro::waitFor(fixture.repository().checkIsXtreme(fixture.xtreamUrl())), accepted);
    QCOMPARE(fixture.repository().serverTimeOffset(), -5400);
    // With nothing to publish there is no state to wait for. The short wait gives any queued state
    // time to arrive before the count of zero is checked.
    if (published == "-"_L1) {
        QTest::qWait(100);
        QCOMPARE(userStates.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(toString(fixture.user().state().status),
                              toString(UserProcessStatus::EXPIRE_UPDATED), patience);
    QCOMPARE(fixture.user().state().expireAt, published);
    // Exactly two states, EXPIRE_UPDATE and then EXPIRE_UPDATED, for a single login.
    QCOMPARE(userStates.count(), 2);
    QCOMPARE(toString(userStates.at(0).at(0).value<UserState>().status),
             toString(UserProcessStatus::EXPIRE_UPDATE));
}

// The offset is the server's timestamp minus its wall-clock text read in Europe/Berlin. For
// example, 12:00 Berlin in winter is 11:00 UTC, which is winterSeconds, so a timestamp 5400 higher
// gives an offset of 5400. Offsets within 27 hours are used. A year either way, or an extreme
// 64-bit value sent as text, is still accepted but leaves the offset at 0. Values beyond the
// 64-bit range, and an invalid time text, refuse the login.
void PlaylistRepositoryTest::serverClock_data()
{
    QTest::addColumn<QByteArray>("timestampNow"); // JSON as sent
    QTest::addColumn<QString>("timeNow");         // the server's wall clock, read in Europe/Berlin
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("offset");
    const QString winter = u"2026-01-10 12:00:00"_s; // 11:00 UTC
    // Seconds for the winter text read in Berlin, which is why the same-clock row expects an
    // offset of 0.
    const qint64 winterSeconds = 1768042800;
    auto number = [](qint64 value) { return QByteArray::number(value); };
    QTest::addRow("same clock") << number(winterSeconds) << winter << true << qint64(0);
    QTest::addRow("an hour and a half ahead")
        << number(winterSeconds + 5400) << winter << true << qint64(5400);
    QTest::addRow("as far as zones go")
        << number(winterSeconds - 27 * 3600) << winter << true << qint64(-27 * 3600);
    // Accepted, but an offset of a year is larger than any pair of zones gives, so it is not used
    // and stays 0.
    QTest::addRow("a year ahead") << number(winterSeconds + 365 * 86400) << winter << true << qint64(0);
    QTest::addRow("a year behind") << number(winterSeconds - 365 * 86400) << winter << true << qint64(0);
    // Sent as quoted text at the 64-bit limits: these parse, and the login is accepted, but the
    // resulting offset is ignored.
    QTest::addRow("largest whole number")
        << QByteArray("\"9223372036854775807\"") << winter << true << qint64(0);
    QTest::addRow("smallest whole number")
        << QByteArray("\"-9223372036854775808\"") << winter << true << qint64(0);
    // JSON numbers that no 64-bit integer can hold make the login fail, unlike the quoted extremes
    // above.
    QTest::addRow("a number past whole numbers") << QByteArray("1e300") << winter << false << qint64(0);
    QTest::addRow("below whole numbers") << QByteArray("-1e19") << winter << false << qint64(0);
    // Clocks go from 02:00 to 03:00: half past two is read half an hour past the change.
    QTest::addRow("in the spring gap")
        << number(1774747800 + 5400) << u"2026-03-29 02:30:00"_s << true << qint64(5400);
    QTest::addRow("not a time") << number(winterSeconds) << u"2026-03-29 25:30:00"_s << false << qint64(0);
}

// The server's clock offset is what its wall clock says against its own time; a time of day the
// local zone skips is still read, and an offset no pair of zones gives is not used.
void PlaylistRepositoryTest::serverClock()
{
    QFETCH(QByteArray, timestampNow);
    QFETCH(QString, timeNow);
    QFETCH(bool, accepted);
    QFETCH(qint64, offset);
    // Kept alive for the whole test so the wall-clock text is read in Europe/Berlin, as the data
    // rows assume.
    const LocalZone berlin("Europe/Berlin");
    Fixture fixture;
    // The login reply is written by hand so timestamp_now can carry raw JSON such as 1e300 or a
    // quoted 64-bit limit, which a numeric helper could not express.
    fixture.server.setAction(
        QString(), QByteArrayLiteral(R"({"user_info":{"username":"u","status":"Active","exp_date":null},)") +
                       QByteArrayLiteral(R"("server_info":{"url":"x","timestamp_now":)") + timestampNow +
                       QByteArrayLiteral(R"(,"time_now":")") + timeNow.toUtf8() +
                       QByteArrayLiteral(R"("}})"));
    QCOMPARE(QCoro::waitFor(fixture.repository().checkIsXtreme(fixture.xtreamUrl())), accepted);
    // A refused login has no meaningful offset, so the offset is compared only for accepted rows.
    if (accepted)
        QCOMPARE(fixture.repository().serverTimeOffset(), offset);
}

// max_connections as sent, with -1 meaning unknown. The quoted "2" is read as 2, and the number 0
// is kept as 0, meaning no limit. A missing value, a non-number or a negative value reads as
// unknown.
void PlaylistRepositoryTest::maxConnectionsOfTheLogin_data()
{
    QTest::addColumn<QByteArray>("json"); // "max_connections" as sent; empty: not sent
    QTest::addColumn<int>("connections"); // -1: unknown
    QTest::addRow("absent") << QByteArray() << -1;
    QTest::addRow("text") << QByteArray(R"("2")") << 2;
    QTest::addRow("one") << QByteArray(R"("1")") << 1;
    QTest::addRow("number, no limit") << QByteArray("0") << 0;
    QTest::addRow("not a number") << QByteArray(R"("many")") << -1;
    QTest::addRow("negative") << QByteArray("-4") << -1;
}

// The account's connection limit decides whether a second stream may be opened beside the one
// shown; a login that does not say leaves it unknown.
void PlaylistRepositoryTest::maxConnectionsOfTheLogin()
{
    QFETCH(QByteArray, json);
    QFETCH(int, connections);
    Fixture fixture;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The fourth argument carries the raw max_connections JSON. An empty array leaves the field
    // out of the reply.
    fixture.server.setAction(QString(), FakeXtreamServer::loginReply("null", now, localText(now), json));
    QVERIFY(QCoro::waitFor(fixture.repository().checkIsXtreme(fixture.xtreamUrl())));
    QCOMPARE(fixture.repository().maxConnections(), connections);
}

// A server started and stopped at once leaves a local address where no one is listening, so the
// login fails to connect instead of waiting.
void PlaylistRepositoryTest::unreachableServer()
{
    Fixture fixture;
    LoopbackServer gone;
    gone.start();
    const QString url = gone.baseUrl() + u"/get.php?username=u&password=p"_s;
    gone.stop();
    QVERIFY(!QCoro::waitFor(fixture.repository().checkIsXtreme(url)));

    // Selected, it is loaded as an M3U playlist at its own address, which fails as well.
    fixture.startWith({fixture.playlistRecord(u"1"_s, url)}, u"1"_s);
    // After the failed login the playlist is treated as an M3U list. Its download fails too, yet
    // content still reaches LOADED with no movies and no channels.
    QVERIFY(fixture.repository().isM3u());
    QVERIFY(fixture.contents().state().movies.isEmpty());
    QVERIFY(fixture.contents().state().channels.isEmpty());
}

// An absent, negative or non-numeric value falls back to 15 seconds. 0 is kept as given.
void PlaylistRepositoryTest::requestTimeLimitSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("seconds");
    QTest::addRow("absent") << QString() << 15;
    QTest::addRow("set") << "4" << 4;
    QTest::addRow("off") << "0" << 0;
    QTest::addRow("negative") << "-3" << 15;
    QTest::addRow("not a number") << "soon" << 15;
}

// The value is trimmed and compared without case, so " OFF " gives off. An absent or unknown value
// gives auto.
void PlaylistRepositoryTest::prebufferSetting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("setting");
    QTest::addRow("absent") << QString() << "auto";
    QTest::addRow("on") << "on" << "on";
    QTest::addRow("off, any case") << " OFF " << "off";
    QTest::addRow("unknown") << "sometimes" << "auto";
}

void PlaylistRepositoryTest::prebufferSetting()
{
    QFETCH(QString, value);
    QFETCH(QString, setting);
    QHash<QString, QString> values;
    // A null value leaves the key out, so the absent row tests a missing key rather than an empty
    // string.
    if (!value.isNull())
        values.insert(u"PREBUFFER_CHANNELS"_s, value);
    QCOMPARE(Settings::fromValues(values, false).prebufferChannels, setting);
}

void PlaylistRepositoryTest::requestTimeLimitSetting()
{
    QFETCH(QString, value);
    QFETCH(int, seconds);
    QHash<QString, QString> values;
    if (!value.isNull())
        values.insert(u"REQUEST_TIMEOUT_SECONDS"_s, value);
    const Settings settings = Settings::fromValues(values, false);
    QCOMPARE(settings.requestTimeoutSeconds, seconds);
    // The limit is the same seconds in milliseconds. For example, the value 4 gives 4000 ms.
    QCOMPARE(settings.requestTimeLimit(), std::chrono::milliseconds(seconds * 1000));
}

// A server that takes the connection and never answers: the service request and the login
// give up after the time limit and fail as an unreachable server does.
void PlaylistRepositoryTest::serverThatNeverAnswers()
{
    // Nothing ever accepts or reads the connections, so every HTTP request to it hangs until the
    // client's time limit.
    QTcpServer silent; // connections wait in its backlog, never read
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString base = u"http://127.0.0.1:%1"_s.arg(silent.serverPort());
    // The service base is on the silent server too, so both the device-record request made by load
    // and the login hang.
    TestRegistry registry(base + u"/api/"_s);
    // A one-second limit keeps the two waits short. Without a limit the waits below would not
    // return.
    registry.settings().requestTimeoutSeconds = 1;
    QCoro::waitFor(registry.get<StorageRepository>().initCoreStorage());
    PlaylistRepository &repository = registry.get<PlaylistRepository>();

    QVERIFY(!QCoro::waitFor(repository.checkIsXtreme(base + u"/get.php?username=u&password=p"_s)));
    QCoro::waitFor(repository.load());
    // Exactly one toast, from load. The failed login only returns false.
    QCOMPARE(registry.shell().toasts, QStringList{u"Failed to connect server"_s});
}

// The true row makes languages null and sends urls; the false row does the reverse.
void PlaylistRepositoryTest::nullListsInTheDeviceRecord_data()
{
    QTest::addColumn<bool>("nullLanguages");
    QTest::addRow("languages null") << true;
    QTest::addRow("urls null") << false;
}

// A null list counts as an absent one; the other list of the record is used.
void PlaylistRepositoryTest::nullListsInTheDeviceRecord()
{
    QFETCH(bool, nullLanguages);
    Fixture fixture;
    fixture.loginAnswers("null");
    const QJsonArray languages{QJsonObject{{u"code"_s, u"en"_s},
                                           {u"name"_s, u"English"_s},
                                           {u"words"_s, QJsonObject{{u"hello"_s, u"Hello"_s}}}}};
    QJsonObject record{{u"device_key"_s, u"K"_s}};
    // QJsonValue() is JSON null, so the key is present with a null value, not absent.
    record.insert(u"languages"_s, nullLanguages ? QJsonValue() : QJsonValue(languages));
    record.insert(u"urls"_s,
                  nullLanguages ? QJsonValue(QJsonArray{fixture.playlistRecord(u"a"_s)}) : QJsonValue());
    fixture.server.setService(u"playlist_information"_s, toJson({{u"data"_s, record}}));

    QCoro::waitFor(fixture.repository().load());
    // With null languages the urls are published and the home screen follows, and no languages are
    // stored. With null urls the languages are applied and stored, but no playlists are stored.
    if (nullLanguages) {
        QTRY_COMPARE_WITH_TIMEOUT(fixture.shell().homeRequests, 1, patience);
        QCOMPARE(fixture.playlistIds(), QStringList{u"a"_s});
        QCOMPARE(fixture.storage().getCoreData(u"languages"_s), QString());
    } else {
        QCOMPARE(fixture.util().session().languageCode, u"en"_s);
        QCOMPARE(QJsonDocument::fromJson(fixture.storage().getCoreData(u"languages"_s).toUtf8()).array(),
                 languages);
        QCOMPARE(fixture.storage().getCoreData(u"playlists"_s), QString());
        // LanguageStrings is reached through static calls, so its words outlive the fixture.
        // Clearing them keeps later tests from seeing English strings.
        LanguageStrings::replace({});
    }
}

// Covers a full start: device record, playlist publication, a stale remembered id, login and the
// catalogue load.
void PlaylistRepositoryTest::startSelectsWithStaleRecentId()
{
    Fixture fixture;
    // A server clock 90 minutes ahead of the text it reports.
    fixture.loginAnswers("null", 200, 5400);
    fixture.server.setAction(u"get_vod_categories"_s, R"([{"category_id":"1","category_name":"Films"}])");
    fixture.server.setAction(u"get_vod_streams"_s, R"([{"stream_id":5,"category_id":"1","name":"Heat"}])");
    fixture.server.setAction(u"get_live_streams"_s, R"([{"stream_id":9,"name":"News","category_id":"2"}])");
    // Playlists 7 and 8 use http addresses. Playlist 9 uses ftp, so it is stored but not
    // published.
    const QJsonArray urls{
        fixture.playlistRecord(u"7"_s), fixture.playlistRecord(u"8"_s),
        QJsonObject{{u"id"_s, u"9"_s}, {u"name"_s, u"No address"_s}, {u"url"_s, u"ftp://h/list"_s}}};
    fixture.server.setService(
        u"playlist_information"_s,
        toJson({{u"data"_s, QJsonObject{{u"device_key"_s, u"KEY1"_s}, {u"urls"_s, urls}}}}));
    // A remembered id that matches no playlist, which forces the first-playlist fallback.
    fixture.storage().saveCoreData(u"recent-playlist-id"_s, u"gone"_s);
    QSignalSpy playlistStates(&fixture.playlists(), &PlayListBloc::stateChanged);

    QCoro::waitFor(fixture.repository().load());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.shell().homeRequests, 1, patience);

    // The device record was asked for this device and stored.
    const QJsonObject sent =
        QJsonDocument::fromJson(fixture.server.serviceBodies(u"playlist_information"_s).value(0)).object();
    QCOMPARE(sent.value("data"_L1).toObject().value("mac_address"_L1).toString(), u"AA:BB:CC:DD:EE:FF"_s);
    QCOMPARE(sent.value("data"_L1).toObject().value("app_type"_L1).toString(), u"windows"_s);
    QCOMPARE(sent.value("non_encrypted"_L1).toInt(), 1);
    QCOMPARE(fixture.storage().getCoreData(u"device-key"_s), u"KEY1"_s);
    // The session keeps the device id lower-cased and stores it as mac-address.
    QCOMPARE(fixture.util().session().deviceAddress, u"aa:bb:cc:dd:ee:ff"_s);
    QCOMPARE(fixture.storage().getCoreData(u"mac-address"_s), u"aa:bb:cc:dd:ee:ff"_s);
    // The stored list keeps the playlist without an http address; the published one does not.
    QCOMPARE(QJsonDocument::fromJson(fixture.storage().getCoreData(u"playlists"_s).toUtf8()).array().size(),
             3);
    QCOMPARE(fixture.playlistIds(), (QStringList{"7", "8"}));

    // The remembered id matches nothing: the first playlist is selected and remembered.
    QCOMPARE(fixture.playlists().state().selectedPlaylistId, std::optional<QString>(u"7"_s));
    QCOMPARE(fixture.storage().getCoreData(u"recent-playlist-id"_s), u"7"_s);
    // The first two states are UPDATE then UPDATED for the list, and the last is SELECTED. States
    // between them are not checked.
    QCOMPARE(toString(playlistStates.at(0).at(0).value<PlayListState>().status),
             toString(PlayListProcessStatus::UPDATE));
    QCOMPARE(toString(playlistStates.at(1).at(0).value<PlayListState>().status),
             toString(PlayListProcessStatus::UPDATED));
    QCOMPARE(toString(playlistStates.last().at(0).value<PlayListState>().status),
             toString(PlayListProcessStatus::SELECTED));

    // The account logged in, so the catalogue came from the player API.
    QTRY_COMPARE_WITH_TIMEOUT(toString(fixture.contents().state().status),
                              toString(ContentProcessStatus::LOADED), patience);
    QVERIFY(!fixture.repository().isM3u());
    QCOMPARE(fixture.contents().state().movies.size(), 1);
    QCOMPARE(fixture.contents().state().movies.first()->title(), u"Heat"_s);
    QCOMPARE(fixture.contents().state().channels.size(), 1);
    // Only one category is served, yet four movie categories are expected. Series had no reply and
    // get none.
    QCOMPARE(fixture.contents().state().movieCategories.size(), 4);
    QCOMPARE(fixture.contents().state().seriesCategories.size(), 0); // no reply: empty, no pseudo-categories
    QCOMPARE(fixture.storage().getStringData(u"saved-movies"_s).isEmpty(), false);

    // The players address the selected account.
    QCOMPARE(fixture.registry->get<PlayerRepository>().getPlayUrl(u"live"_s, u"9"_s, QString()),
             fixture.server.baseUrl() + u"/live/u/p/9.ts"_s);
    // Catch-up requests are made in the server's clock, learnt at the login.
    QCOMPARE(fixture.registry->get<PlayerRepository>().playbackAccount().serverTimeOffset, 5400);
    // The fake login names no connection limit.
    QCOMPARE(fixture.registry->get<PlayerRepository>().playbackAccount().maxConnections, -1);
}

// The stored code is matched against the list without case. DE finds De, so the session gets de
// and the stored DE is kept. An unknown or missing code falls back to en, and en is then stored.
void PlaylistRepositoryTest::languageRestore_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("storedAfter");
    QTest::addColumn<QString>("word");
    QTest::addRow("upper-case code") << "DE"
                                     << "de"
                                     << "DE"
                                     << "Hallo";
    QTest::addRow("unknown code") << "xx"
                                  << "en"
                                  << "en"
                                  << "Hello";
    QTest::addRow("nothing stored") << ""
                                    << "en"
                                    << "en"
                                    << "Hello";
}

void PlaylistRepositoryTest::languageRestore()
{
    QFETCH(QString, stored);
    QFETCH(QString, code);
    QFETCH(QString, storedAfter);
    QFETCH(QString, word);
    Fixture fixture;
    const QJsonArray languages{QJsonObject{{u"code"_s, u"en"_s},
                                           {u"name"_s, u"English"_s},
                                           {u"words"_s, QJsonObject{{u"hello"_s, u"Hello"_s}}}},
                               QJsonObject{{u"code"_s, u"De"_s},
                                           {u"name"_s, u"Deutsch"_s},
                                           {u"words"_s, QJsonObject{{u"hello"_s, u"Hallo"_s}}}}};
    fixture.server.setService(
        u"playlist_information"_s,
        toJson({{u"data"_s, QJsonObject{{u"mac_address"_s, u"confirmed"_s}, {u"languages"_s, languages}}}}));
    if (!stored.isEmpty())
        fixture.storage().saveCoreData(u"language-code"_s, stored);

    QCoro::waitFor(fixture.repository().load());
    QCOMPARE(fixture.util().session().languageCode, code);
    QCOMPARE(fixture.storage().getCoreData(u"language-code"_s), storedAfter);
    QCOMPARE(LanguageStrings::text(u"hello"_s, u"?"_s), word);
    QCOMPARE(fixture.util().session().deviceAddress, u"confirmed"_s);
    QCOMPARE(QJsonDocument::fromJson(fixture.storage().getCoreData(u"languages"_s).toUtf8()).array(),
             languages);
    // No "urls": nothing is selected and the splash screen stays.
    QTest::qWait(200);
    QCOMPARE(toString(fixture.playlists().state().status), toString(PlayListProcessStatus::INIT));
    QCOMPARE(fixture.shell().homeRequests, 0);
    LanguageStrings::replace({});
}

void PlaylistRepositoryTest::expiredAccountFallsBackToM3u()
{
    Fixture fixture;
    // An expiry 10 seconds in the past makes the login fail, so the playlist is read as an M3U
    // list from the same server.
    fixture.loginAnswers('"' + QByteArray::number(QDateTime::currentSecsSinceEpoch() - 10) + '"');
    fixture.server.setM3u(m3uText);
    fixture.startWith({fixture.playlistRecord(u"1"_s)}, u"1"_s);

    QVERIFY(fixture.repository().isM3u());
    // Exactly one M3U download and no player API stream requests confirm the fallback path. The
    // expiry is still published for the user.
    QCOMPARE(fixture.server.count(u"#m3u"_s), 1);
    QCOMPARE(fixture.contents().state().channels.size(), 1);
    QCOMPARE(fixture.contents().state().channels.first()->title(), u"News One"_s);
    QCOMPARE(fixture.contents().state().movies.size(), 1);
    QCOMPARE(fixture.server.count(u"get_vod_streams"_s), 0);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.user().state().expireAt.isEmpty(), false, patience);
}

void PlaylistRepositoryTest::offlineStartUsesStoredData()
{
    Fixture fixture;
    fixture.loginAnswers("null");
    // A 500 from the service makes load use the stored device address, playlists and recent id,
    // without a toast.
    fixture.server.setService(u"playlist_information"_s, "{}", 500);
    fixture.storage().saveCoreData(u"mac-address"_s, u"stored-address"_s);
    fixture.storage().saveCoreData(u"playlists"_s,
                                   QString::fromUtf8(QJsonDocument(QJsonArray{fixture.playlistRecord(u"3"_s),
                                                                              fixture.playlistRecord(u"4"_s)})
                                                         .toJson(QJsonDocument::Compact)));
    fixture.storage().saveCoreData(u"recent-playlist-id"_s, u"4"_s);

    QCoro::waitFor(fixture.repository().load());
    QTRY_COMPARE_WITH_TIMEOUT(fixture.shell().homeRequests, 1, patience);
    QCOMPARE(fixture.util().session().deviceAddress, u"stored-address"_s);
    QCOMPARE(fixture.playlistIds(), (QStringList{"3", "4"}));
    QCOMPARE(fixture.playlists().state().selectedPlaylistId, std::optional<QString>(u"4"_s));
    QVERIFY(fixture.shell().toasts.isEmpty());
}

void PlaylistRepositoryTest::offlineStartWithoutData()
{
    Fixture fixture;
    // A null data field with nothing stored leaves nothing to publish: one toast is shown and the
    // splash screen stays.
    fixture.server.setService(u"playlist_information"_s, R"({"data":null})");
    QCoro::waitFor(fixture.repository().load());
    QCOMPARE(fixture.shell().toasts, QStringList{u"Failed to connect server"_s});
    QTest::qWait(200);
    QCOMPARE(toString(fixture.playlists().state().status), toString(PlayListProcessStatus::INIT));
    QCOMPARE(fixture.shell().homeRequests, 0);
}

// After deleting the selected playlist, the next one is selected, or the previous one when the
// last was deleted. For a,b,c: deleting a selects b, deleting c selects b, and deleting b selects
// a. Deleting the only playlist clears the catalogue.
void PlaylistRepositoryTest::deleteSelected_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("selectedAfter"); // "" when the catalogue is cleared
    QTest::addRow("first of three") << QStringList{"a", "b", "c"} << "a"
                                    << "b";
    QTest::addRow("last of three") << QStringList{"a", "b", "c"} << "c"
                                   << "b";
    QTest::addRow("middle of three") << QStringList{"a", "b", "c"} << "b"
                                     << "a";
    QTest::addRow("only one") << QStringList{"a"} << "a"
                              << "";
}

void PlaylistRepositoryTest::deleteSelected()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, deleted);
    QFETCH(QString, selectedAfter);
    Fixture fixture;
    fixture.loginAnswers("null");
    fixture.server.setAction(u"get_vod_streams"_s, R"([{"stream_id":5,"category_id":"1","name":"Heat"}])");
    fixture.server.setService(u"remove_playlist"_s, R"({"status":"success"})");
    QList<QJsonObject> records;
    for (const QString &id : ids)
        records << fixture.playlistRecord(id);
    // The playlist to delete is also the selected one, so each row exercises the reselection path.
    fixture.startWith(records, deleted);
    QCOMPARE(fixture.contents().state().movies.size(), 1);

    QVERIFY(QCoro::waitFor(fixture.repository().deletePlaylist(deleted)));
    QStringList remaining = ids;
    remaining.removeOne(deleted);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.playlistIds(), remaining, patience);
    const QJsonObject sent =
        QJsonDocument::fromJson(fixture.server.serviceBodies(u"remove_playlist"_s).value(0)).object();
    QCOMPARE(sent.value("id"_L1).toString(), deleted);

    // With no playlist left, content drops back to INIT and the movie list empties, with no new
    // selection.
    if (selectedAfter.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(toString(fixture.contents().state().status),
                                  toString(ContentProcessStatus::INIT), patience);
        QVERIFY(fixture.contents().state().movies.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(fixture.playlists().state().selectedPlaylistId,
                              std::optional<QString>(selectedAfter), patience);
    // The new selection is remembered and its catalogue is loaded anew.
    QCOMPARE(fixture.storage().getCoreData(u"recent-playlist-id"_s), selectedAfter);
    QTRY_COMPARE_WITH_TIMEOUT(toString(fixture.contents().state().status),
                              toString(ContentProcessStatus::LOADED), patience);
}

void PlaylistRepositoryTest::deleteFailures()
{
    Fixture fixture;
    fixture.loginAnswers("null");
    fixture.startWith({fixture.playlistRecord(u"a"_s), fixture.playlistRecord(u"b"_s)}, u"a"_s);

    // An error status, an HTTP 500 and an id not in the list each give false and leave both
    // playlists in place. The last case fails even though the reply is success.
    fixture.server.setService(u"remove_playlist"_s, R"({"status":"error"})");
    QVERIFY(!QCoro::waitFor(fixture.repository().deletePlaylist(u"b"_s)));
    fixture.server.setService(u"remove_playlist"_s, R"({"status":"success"})", 500);
    QVERIFY(!QCoro::waitFor(fixture.repository().deletePlaylist(u"b"_s)));
    fixture.server.setService(u"remove_playlist"_s, R"({"status":"success"})");
    QVERIFY(!QCoro::waitFor(fixture.repository().deletePlaylist(u"zz"_s)));
    QCOMPARE(fixture.playlistIds(), (QStringList{"a", "b"}));

    // A playlist that is not the selected one goes without a new selection.
    QVERIFY(QCoro::waitFor(fixture.repository().deletePlaylist(u"b"_s)));
    QCOMPARE(fixture.playlistIds(), QStringList{u"a"_s});
    QCOMPARE(fixture.playlists().state().selectedPlaylistId, std::optional<QString>(u"a"_s));
}

// A deleted playlist's history and cache go with it; a playlist never opened gets no box.
void PlaylistRepositoryTest::deleteEmptiesTheBox()
{
    Fixture fixture;
    fixture.loginAnswers("null");
    fixture.server.setAction(u"get_vod_streams"_s, R"([{"stream_id":5,"category_id":"1","name":"Heat"}])");
    fixture.server.setService(u"remove_playlist"_s, R"({"status":"success"})");
    fixture.startWith(
        {fixture.playlistRecord(u"a"_s), fixture.playlistRecord(u"b"_s), fixture.playlistRecord(u"never"_s)},
        u"a"_s);
    // Gives the box content beyond the cached catalogue, so the emptiness check covers user data
    // as well as cache.
    fixture.storage().saveStringData(u"favorite-movies"_s, u"5"_s);
    QVERIFY(!fixture.storage().getStringData(u"saved-movies"_s).isEmpty());

    QVERIFY(QCoro::waitFor(fixture.repository().deletePlaylist(u"a"_s)));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.playlists().state().selectedPlaylistId, std::optional<QString>(u"b"_s),
                              patience);
    QTRY_COMPARE_WITH_TIMEOUT(toString(fixture.contents().state().status),
                              toString(ContentProcessStatus::LOADED), patience);
    // Reopening the deleted playlist's box (qev- followed by its id) must find no keys at all.
    const std::shared_ptr<Box> deleted = QCoro::waitFor(fixture.storage().store().open(u"qev-a"_s));
    QCOMPARE(deleted->keys(), QStringList());

    const QDir data(fixture.registry->dataDirectory());
    // The never-selected playlist has no box file before or after its deletion, and the store
    // holds no open box for it.
    QVERIFY(!data.exists(u"qev-never.hive"_s));
    QVERIFY(QCoro::waitFor(fixture.repository().deletePlaylist(u"never"_s)));
    QVERIFY(!data.exists(u"qev-never.hive"_s));
    QVERIFY(!fixture.storage().store().find(u"qev-never"_s));
    QCOMPARE(fixture.playlistIds(), QStringList{u"b"_s});
}

// The stored guide of a deleted playlist goes (an M3U list's under its address, an account's
// under its API prefix); those of the other playlists stay.
void PlaylistRepositoryTest::deleteDropsTheGuide_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("account");
    QTest::addRow("an M3U list") << u"http://127.0.0.1:9/lists/b.m3u"_s << false;
    QTest::addRow("an Xtream Codes account")
        << u"http://127.0.0.1:9/get.php?username=x&password=y&type=m3u_plus"_s << true;
}

void PlaylistRepositoryTest::deleteDropsTheGuide()
{
    QFETCH(QString, url);
    QFETCH(bool, account);
    Fixture fixture;
    fixture.loginAnswers("null");
    fixture.server.setService(u"remove_playlist"_s, R"({"status":"success"})");
    const QString listUrl = u"http://127.0.0.1:9/lists/m.m3u"_s;
    // The guide key depends on the kind of playlist. For an account it comes from the API prefix
    // of its address, and for a list from the address itself.
    const auto keyOf = [](const QString &address, bool isAccount) {
        return ContentRepository::guideKey(isAccount ? PlaylistRepository::accountOf(address).apiPrefix
                                                     : address);
    };
    const QString path = fixture.registry->get<ContentRepository>().guidePath();
    const QByteArray xml = "<tv><programme start=\"20261216180000 +0000\" stop=\"20261216190000 +0000\" "
                           "channel=\"c\"><title>T</title></programme></tv>";
    // The store reports guideId 0 for a key with no guide, so a non-zero id means a guide is
    // stored.
    const auto stored = [&](const QString &key) { return Xmltv::Store(path).guideId(key) != 0; };
    {
        Xmltv::Store store(path);
        for (const QString &key :
             {keyOf(fixture.xtreamUrl(), true), keyOf(listUrl, false), keyOf(url, account)})
            QVERIFY(store.replace(key, [xml, given = false]() mutable {
                // The producer returns the XML on its first call and an empty array after that.
                // std::exchange flips given to true and returns its old value.
                return std::exchange(given, true) ? QByteArray() : xml;
            }));
    }
    // Stored before the account's catalogue loads: its guide is then stored anew (or kept) on
    // the guide thread, never beside these writes.
    fixture.startWith({fixture.playlistRecord(u"a"_s), fixture.playlistRecord(u"m"_s, listUrl),
                       fixture.playlistRecord(u"b"_s, url)},
                      u"a"_s);

    QVERIFY(QCoro::waitFor(fixture.repository().deletePlaylist(u"b"_s)));
    // Removal can finish after deletePlaylist returns, hence the timed wait. The two checks after
    // it confirm that only b's guide went.
    QTRY_VERIFY_WITH_TIMEOUT(!stored(keyOf(url, account)), patience);
    QVERIFY(stored(keyOf(fixture.xtreamUrl(), true)));
    QVERIFY(stored(keyOf(listUrl, false)));
}

void PlaylistRepositoryTest::addPlaylist()
{
    Fixture fixture;
    fixture.loginAnswers("null");
    fixture.startWith({fixture.playlistRecord(u"a"_s)}, u"a"_s);
    // The address set here is the one expected as mac_address in the add_playlist body.
    fixture.util().session().deviceAddress = u"aa:bb"_s;

    fixture.server.setService(u"add_playlist"_s, R"({"status":"success","id":"n1"})");
    const QString url = u"http://h:8080/get.php?username=x&password=y"_s;
    // The new playlist takes the id n1 from the reply and is appended last. Its get.php address
    // gives it the type xc.
    QVERIFY(QCoro::waitFor(fixture.repository().addPlaylist(u"New"_s, url)));
    QTRY_COMPARE_WITH_TIMEOUT(fixture.playlistIds(), (QStringList{"a", "n1"}), patience);
    const PlayListModel added = fixture.playlists().state().playlists->last();
    QCOMPARE(added.url, url);
    QCOMPARE(added.playlistName, u"New"_s);
    QCOMPARE(added.playlistType, u"xc"_s);
    const QJsonObject sent =
        QJsonDocument::fromJson(fixture.server.serviceBodies(u"add_playlist"_s).value(0)).object();
    // The body must be exactly these four fields, with no extra keys.
    QCOMPARE(sent, (QJsonObject{{u"mac_address"_s, u"aa:bb"_s},
                                {u"app_type"_s, u"windows"_s},
                                {u"playlist_name"_s, u"New"_s},
                                {u"url"_s, url}}));

    fixture.server.setService(u"add_playlist"_s, R"({"status":"failed"})");
    // A failed status and a reply that is not JSON both give false. The wait then shows no late
    // addition to the list.
    QVERIFY(!QCoro::waitFor(fixture.repository().addPlaylist(u"Other"_s, url)));
    fixture.server.setService(u"add_playlist"_s, "not json");
    QVERIFY(!QCoro::waitFor(fixture.repository().addPlaylist(u"Other"_s, url)));
    QTest::qWait(100);
    QCOMPARE(fixture.playlistIds(), (QStringList{"a", "n1"}));
}

void PlaylistRepositoryTest::refusedBoxLoadsNothing()
{
    // An id the store refuses as a box name: loading would read another playlist's box. The home
    // screen still replaces the splash screen, so another playlist can be chosen.
    Fixture fixture;
    fixture.loginAnswers("null");
    // The id ../x is published directly and then selected.
    fixture.playlists().updatePlayList({PlayListModel::fromJson(fixture.playlistRecord(u"../x"_s))});
    QTRY_VERIFY_WITH_TIMEOUT(fixture.playlists().state().playlists.has_value(), patience);
    QCoro::waitFor(fixture.repository().select(u"../x"_s, true));
    QTest::qWait(100);
    // No login request reached the server and content stayed at INIT, yet one home request was
    // still made.
    QCOMPARE(fixture.server.count(QString()), 0);
    QCOMPARE(toString(fixture.contents().state().status), toString(ContentProcessStatus::INIT));
    QCOMPARE(fixture.shell().homeRequests, 1);
}

void PlaylistRepositoryTest::statesPublishOnlyChanges()
{
    PlayListState initial;
    // toString shows the status and the selected id, with null for none.
    QCOMPARE(initial.toString(), u"state is {PlayListProcessStatus.INIT} |||| {null}"_s);
    const PlayListState updated = initial.copyWith(PlayListProcessStatus::UPDATED, PlayListModels{});
    QVERIFY(updated != initial);
    // Copying with the same status and no new list gives an equal state, which is what lets
    // unchanged states go unpublished.
    QCOMPARE(updated.copyWith(PlayListProcessStatus::UPDATED), updated);
    const PlayListState selected = updated.copyWith(PlayListProcessStatus::SELECTED, std::nullopt, u"3"_s);
    // std::nullopt keeps the previous playlists, here the empty list, instead of clearing them.
    QCOMPARE(selected.playlists, std::optional<PlayListModels>(PlayListModels{}));
    QCOMPARE(selected.toString(), u"state is {PlayListProcessStatus.SELECTED} |||| {3}"_s);
    QVERIFY(selected != selected.copyWith(PlayListProcessStatus::SELECTED, std::nullopt, u"4"_s));
    QCOMPARE((SelectPlayList{u"1"_s, true}), (SelectPlayList{u"1"_s, true}));
    QVERIFY(!(SelectPlayList{u"1"_s, true} == SelectPlayList{u"1"_s, false}));

    // Selecting the selected playlist again publishes nothing new.
    Fixture fixture;
    fixture.loginAnswers("null");
    fixture.startWith({fixture.playlistRecord(u"a"_s)}, u"a"_s);
    QSignalSpy spy(&fixture.playlists(), &PlayListBloc::stateChanged);
    // The playlist is already selected, so this selection publishes nothing within the wait.
    fixture.playlists().selectPlayList(u"a"_s, true);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);

    QSignalSpy userSpy(&fixture.user(), &UserBloc::stateChanged);
    // Updating the expiry to its current value still publishes twice each time, EXPIRE_UPDATE then
    // EXPIRE_UPDATED. That gives 4 after two calls.
    fixture.user().updateExpired(fixture.user().state().expireAt);
    QTRY_COMPARE_WITH_TIMEOUT(userSpy.count(), 2, patience); // EXPIRE_UPDATE, then EXPIRE_UPDATED
    fixture.user().updateExpired(fixture.user().state().expireAt);
    QTRY_COMPARE_WITH_TIMEOUT(userSpy.count(), 4, patience);
}

// The repository alone, wired to no holder: it announces the selection, the catalogue to load
// and a deletion's effects in the order they must happen, and no holder is touched.
void PlaylistRepositoryTest::announcesWithoutHolders()
{
    Fixture fixture;
    fixture.loginAnswers("null");
    fixture.server.setService(u"remove_playlist"_s, R"({"status":"success"})");
    // A second repository on the same registry, not the one the registry hands out. Its signals
    // are recorded as text in call order.
    PlaylistRepository repository(fixture.registry->registry());
    // No delay before the home hand-over, so announcements happen within the waited calls.
    repository.setHomeDelay(0ms);
    QStringList said;
    connect(&repository, &PlaylistRepository::playlistsChanged, this, [&](const PlayListModels &playlists) {
        QStringList ids;
        for (const PlayListModel &playlist : playlists)
            ids << playlist.id;
        said << u"playlists "_s + ids.join(u',');
    });
    connect(&repository, &PlaylistRepository::playlistSelected, this,
            [&](const QString &id) { said << u"selected "_s + id; });
    connect(&repository, &PlaylistRepository::selectionWanted, this,
            [&](const QString &id) { said << u"select "_s + id; });
    connect(&repository, &PlaylistRepository::catalogueCleared, this, [&] { said << u"clear"_s; });
    connect(&repository, &PlaylistRepository::catalogueWanted, this,
            [&](const QString &m3uUrl) { said << u"load "_s + (m3uUrl.isEmpty() ? u"xtream"_s : m3uUrl); });
    connect(&repository, &PlaylistRepository::expiryRead, this,
            [&](const QString &expireAt) { said << u"expiry "_s + expireAt; });

    repository.setPublished({PlayListModel::fromJson(fixture.playlistRecord(u"a"_s)),
                             PlayListModel::fromJson(fixture.playlistRecord(u"b"_s))},
                            std::nullopt);
    QCoro::waitFor(repository.select(u"b"_s, true));
    // Selection is announced first, then the expiry, which is empty for a null expiry, then the
    // catalogue to load. The id is also remembered.
    QCOMPARE(said, (QStringList{u"selected b"_s, u"expiry "_s, u"load xtream"_s}));
    QCOMPARE(fixture.storage().getCoreData(u"recent-playlist-id"_s), u"b"_s);

    said.clear();
    repository.setPublished({PlayListModel::fromJson(fixture.playlistRecord(u"a"_s)),
                             PlayListModel::fromJson(fixture.playlistRecord(u"b"_s))},
                            u"b"_s);
    QVERIFY(QCoro::waitFor(repository.deletePlaylist(u"b"_s)));
    // The neighbour's selection is requested before the shortened list is announced.
    QCOMPARE(said, (QStringList{u"select a"_s, u"playlists a"_s}));

    // Nothing reached a holder: none was even built.
    QVERIFY(!fixture.registry->registry().isBuilt<PlayListBloc>());
    QVERIFY(!fixture.registry->registry().isBuilt<ContentBloc>());
    QVERIFY(!fixture.registry->registry().isBuilt<UserBloc>());
}

// A QCoreApplication without a GUI provides the event loop that the QTRY waits, signal spies and
// QCoro::waitFor run on.
QTEST_GUILESS_MAIN(PlaylistRepositoryTest)
#include "tst_playlist_repository.moc"
