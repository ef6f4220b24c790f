/*
 * Tests the client of a remote service: endpoint addresses built from a base, the JSON body of
 * each request, when a reply counts as success, and a full PIN-change report sent through the
 * repository to a loopback HTTP server. Helpers in the anonymous namespace play the service's side
 * of a scrambling scheme. A request carries two marker characters in front of its base64 text, and
 * a reply carries them at the end. Each marker is an index into the default alphabet and gives a
 * head length and a filler length. The server's handler runs on another thread, so what it records
 * goes into a Received guarded by a mutex and is read only after the call has returned.
 */
#include "repositories/util/service_api.h"
#include "repositories/util/util_repository.h"
#include "support/loopback_server.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QtTest>

#include <mutex>

namespace {

// Markers are read by their position in this alphabet, so the client and these helpers must agree
// on it.
const QString alphabet = QString::fromLatin1(Settings::defaultAlphabet);

// The service's side of the scrambler: a request has its two markers in front.
QJsonObject descrambleRequest(const QString &scrambled)
{
    // The first marker gives how many base64 characters come before the filler, and the second
    // gives how many filler characters to drop. For head 5 and filler 9, the body is its first 5
    // characters joined to everything from character 14 on.
    const int head = int(alphabet.indexOf(scrambled.at(0)));
    const int filler = int(alphabet.indexOf(scrambled.at(1)));
    const QString body = scrambled.mid(2);
    const QByteArray base64 = (body.left(head) + body.mid(head + filler)).toLatin1();
    return QJsonDocument::fromJson(QByteArray::fromBase64(base64)).object();
}

// ... and a reply has them at the end.
QString scrambleReply(const QByteArray &json, int head, int filler)
{
    // Puts filler x characters after the first head characters of the base64 text, then appends
    // the alphabet's characters at head and filler. With head 3 and filler 4, AAAAAA becomes
    // AAAxxxxAAA followed by the two markers.
    const QString base64 = QString::fromLatin1(json.toBase64());
    return base64.left(head) + QString(filler, u'x') + base64.mid(head) + alphabet.at(head) +
           alphabet.at(filler);
}

// Filled by the server thread under lock and read by the test thread afterwards; requests counts
// the calls, so a repeated request would show up.
struct Received
{
    std::mutex lock;
    QString path;
    QString contentType;
    QByteArray body;
    int requests{0};
};

} // namespace

class UtilServiceTest : public QObject
{
    Q_OBJECT
private slots:
    void endpointAddresses_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // Each ServiceApi name constant is appended to the base. A base without a trailing slash
        // gets one, as the last row shows.
        QTest::addRow("device record")
            << "http://h:1/api/" << ServiceApi::playlistInformation << "http://h:1/api/playlist_information";
        QTest::addRow("add") << "http://h:1/api/" << ServiceApi::addPlaylist << "http://h:1/api/add_playlist";
        QTest::addRow("remove") << "http://h:1/api/" << ServiceApi::removePlaylist
                                << "http://h:1/api/remove_playlist";
        QTest::addRow("pin") << "http://h:1/api/" << ServiceApi::changeParentPin
                             << "http://h:1/api/changeParentPin";
        QTest::addRow("base without slash")
            << "https://h/api" << ServiceApi::changeParentPin << "https://h/api/changeParentPin";
    }
    void endpointAddresses()
    {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(ServiceApi(base).endpointUrl(name).toString(), expected);
    }

    // Keys come out sorted in compact JSON because QJsonObject keeps them in key order. The device
    // record nests its fields under data and adds non_encrypted at the top level; the other bodies
    // are flat, and each carries app_type windows.
    void requestBodies_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("device record")
            << ServiceApi::deviceRecordBody("0A:1B:2C:3D:4E:5F", "1.0.0")
            << QByteArray(
                   R"({"data":{"app_type":"windows","mac_address":"0A:1B:2C:3D:4E:5F","version":"1.0.0"},)"
                   R"("non_encrypted":1})");
        QTest::addRow("add playlist")
            << ServiceApi::addPlaylistBody("0a:1b", "My list", "http://x/get.php?a=1")
            << QByteArray("{\"app_type\":\"windows\",\"mac_address\":\"0a:1b\",\"playlist_name\":\"My list\","
                          "\"url\":\"http://x/get.php?a=1\"}");
        QTest::addRow("remove playlist")
            << ServiceApi::removePlaylistBody("0a:1b", "17")
            << QByteArray(R"({"app_type":"windows","id":"17","mac_address":"0a:1b"})");
        QTest::addRow("pin payload")
            << ServiceApi::pinReportPayload("0a:1b", "0042")
            << QByteArray(R"({"app_type":"windows","mac_address":"0a:1b","pin_code":"0042"})");
    }
    void requestBodies()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QByteArray, expected);
        QCOMPARE(QJsonDocument(body).toJson(QJsonDocument::Compact), expected);
    }

    // Only a status that is the string success counts; a missing status and a boolean true both
    // fail.
    void successReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");
        QTest::addRow("success") << QByteArray(R"({"status":"success","id":"5"})") << true;
        QTest::addRow("failed") << QByteArray(R"({"status":"failed"})") << false;
        QTest::addRow("absent") << QByteArray(R"({})") << false;
        QTest::addRow("not text") << QByteArray(R"({"status":true})") << false;
    }
    void successReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        QCOMPARE(ServiceApi::isSuccessReply(QJsonDocument::fromJson(reply).object()), success);
    }

    void pinReportReachesTheService()
    {
        LoopbackServer server;
        Received received;
        server.routes().Post(
            "/api/changeParentPin", [&](const httplib::Request &request, httplib::Response &response) {
                {
                    std::lock_guard guard(received.lock);
                    received.path = QString::fromStdString(request.path);
                    received.contentType = QString::fromStdString(request.get_header_value("Content-Type"));
                    received.body = QByteArray::fromStdString(request.body);
                    ++received.requests;
                }
                // The reply is scrambled with head 5 and filler 9 and wrapped as the data field of
                // a JSON object, the form the client reads back.
                const QString data = scrambleReply(R"({"status":"success"})", 5, 9);
                response.set_content(QJsonDocument(QJsonObject{{"data", data}}).toJson().toStdString(),
                                     "application/json");
            });
        server.start();
        TestRegistry fixture(server.baseUrl() + "/api/");
        UtilRepository &util = fixture.get<UtilRepository>();
        util.session().deviceAddress = QStringLiteral("0a:1b:2c:3d:4e:5f");

        // waitFor drives the coroutine to completion on an event loop; the change must report
        // true.
        QVERIFY(QCoro::waitFor(util.changePinCode(QStringLiteral("0427"))));

        // Read under the same lock the handler wrote under.
        std::lock_guard guard(received.lock);
        QCOMPARE(received.requests, 1);
        QCOMPARE(received.path, QStringLiteral("/api/changeParentPin"));
        QVERIFY(received.contentType.startsWith("application/json"));
        const QJsonObject body = QJsonDocument::fromJson(received.body).object();
        // The request carries nothing but the scrambled data field.
        QCOMPARE(body.keys(), QStringList{"data"});
        const QString scrambled = body.value("data").toString();
        // The test accepts only head markers at alphabet positions 2 to 43.
        QVERIFY(alphabet.indexOf(scrambled.at(0)) >= 2 && alphabet.indexOf(scrambled.at(0)) <= 43);
        const QJsonObject report = descrambleRequest(scrambled);
        QCOMPARE(report,
                 (QJsonObject{
                     {"mac_address", "0a:1b:2c:3d:4e:5f"}, {"app_type", "windows"}, {"pin_code", "0427"}}));
    }

    // Success needs a 2xx status and a JSON object whose data is a string that unscrambles to
    // JSON. A head of 0, where the filler starts the text, still counts. Every other row, from
    // HTTP errors to unparsable, missing or non-text data, must yield false.
    void pinReportOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");
        const QByteArray good = QJsonDocument(QJsonObject{{"data", scrambleReply(R"({"ok":1})", 3, 4)}})
                                    .toJson(QJsonDocument::Compact);
        const QByteArray emptyHead = QJsonDocument(QJsonObject{{"data", scrambleReply(R"({"ok":1})", 0, 4)}})
                                         .toJson(QJsonDocument::Compact);
        QTest::addRow("scrambled data") << 200 << good << true;
        QTest::addRow("created status") << 201 << good << true;
        QTest::addRow("data with empty head still counts") << 200 << emptyHead << true;
        QTest::addRow("server error") << 500 << good << false;
        QTest::addRow("not found") << 404 << good << false;
        QTest::addRow("not json") << 200 << QByteArray("<html>oops</html>") << false;
        QTest::addRow("json array") << 200 << QByteArray("[1,2]") << false;
        QTest::addRow("data null") << 200 << QByteArray(R"({"data":null})") << false;
        QTest::addRow("data absent") << 200 << QByteArray(R"({"status":"success"})") << false;
        QTest::addRow("data not text") << 200 << QByteArray(R"({"data":{"a":1}})") << false;
        QTest::addRow("malformed scramble")
            << 200 << QByteArray(R"({"data":"***not-scrambled***"})") << false;
        QTest::addRow("scramble of non-json")
            << 200 << QJsonDocument(QJsonObject{{"data", scrambleReply("not json at all", 3, 1)}}).toJson()
            << false;
        QTest::addRow("empty body") << 200 << QByteArray() << false;
    }
    // Each row gets its own server, whose handler answers with the row's status and body whatever
    // was sent.
    void pinReportOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        LoopbackServer server;
        server.routes().Post("/api/changeParentPin",
                             [&](const httplib::Request &, httplib::Response &response) {
                                 response.status = status;
                                 response.set_content(reply.toStdString(), "application/json");
                             });
        server.start();
        TestRegistry fixture(server.baseUrl() + "/api/");
        QCOMPARE(QCoro::waitFor(fixture.get<UtilRepository>().changePinCode(QStringLiteral("1234"))),
                 success);
    }

    // Binding port 0 lets the system pick a free port. Closing the listener leaves nothing to
    // accept on it, so the call fails at connect and must return false.
    void pinReportWithoutAServer()
    {
        // A port that was bound a moment ago and is closed now refuses the connection.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        TestRegistry fixture(QStringLiteral("http://127.0.0.1:%1/api/").arg(port));
        QCOMPARE(QCoro::waitFor(fixture.get<UtilRepository>().changePinCode(QStringLiteral("1234"))), false);
    }
};

QTEST_GUILESS_MAIN(UtilServiceTest)
#include "tst_util_service.moc"
