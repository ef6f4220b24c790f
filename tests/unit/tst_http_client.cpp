#include "shared/net/http_client.h"
#include "support/loopback_server.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// Bytes that differ from slice to slice, so a slice taken twice or left out shows.
std::string patterned(size_t size)
{
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i)
        out[i] = char((i * 131 + i / 4093) & 0xff);
    return out;
}

// `windowBits` as deflateInit2 takes it: 15 + 16 gzip, 15 zlib, -15 raw deflate.
std::string compressed(const std::string &plain, int windowBits)
{
    z_stream zip{};
    deflateInit2(&zip, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zip, uLong(plain.size())), '\0');
    zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    zip.avail_in = uInt(plain.size());
    zip.next_out = reinterpret_cast<Bytef *>(out.data());
    zip.avail_out = uInt(out.size());
    deflate(&zip, Z_FINISH);
    out.resize(zip.total_out);
    deflateEnd(&zip);
    return out;
}

// Text that compresses the way a catalogue list does, a few times over, not a thousand.
std::string listLike(size_t size)
{
    std::string out;
    for (size_t i = 0; out.size() < size; ++i)
        out += "{\"num\":" + std::to_string(i) + ",\"name\":\"Film " + std::to_string(i * 7919 % 100003) +
               "\",\"stream_id\":" + std::to_string(i * 31 + 7) + "},";
    out.resize(size);
    return out;
}

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

private slots:
    void bodyArrivesWhole_data();
    void bodyArrivesWhole();
    void piecesOnlyOfASuccess();
    void compressedBodiesArriveInflated_data();
    void compressedBodiesArriveInflated();
    void clientGoesMidRequest_data();
    void clientGoesMidRequest();
};

void HttpClientTest::bodyArrivesWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pieces"); // 0: one reply with Content-Length; else chunks without it
    QTest::addRow("empty") << 0 << 0;
    QTest::addRow("small") << 1000 << 0;
    QTest::addRow("many slices, sized") << (5 << 20) + 12345 << 0;
    QTest::addRow("many slices, chunked") << (5 << 20) + 777 << 4;
    QTest::addRow("small chunks") << 300000 << 40;
}

void HttpClientTest::bodyArrivesWhole()
{
    QFETCH(int, size);
    QFETCH(int, pieces);
    const auto body = std::make_shared<const std::string>(patterned(size_t(size)));
    LoopbackServer server;
    server.routes().Get("/list", [&](const httplib::Request &, httplib::Response &response) {
        if (pieces == 0) {
            response.set_content(*body, "application/octet-stream");
            return;
        }
        const size_t piece = body->size() / size_t(pieces) + 1;
        response.set_chunked_content_provider("application/octet-stream",
                                              [body, piece](size_t offset, httplib::DataSink &sink) {
                                                  if (offset >= body->size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  const size_t size = std::min(piece, body->size() - offset);
                                                  return sink.write(body->data() + offset, size);
                                              });
    });
    server.start();

    HttpClient http;
    const HttpResult result = QCoro::waitFor(http.get(QUrl(server.baseUrl() + u"/list"_s)));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.body.size(), qsizetype(body->size()));
    QVERIFY(result.body == QByteArray::fromRawData(body->data(), qsizetype(body->size())));

    // Handed on in pieces instead, the same bytes go out in order, and none are kept.
    QByteArray joined;
    int count = 0;
    const HttpResult streamed =
        QCoro::waitFor(http.getInPieces(QUrl(server.baseUrl() + u"/list"_s), [&](QByteArray piece) {
            joined += piece;
            ++count;
        }));
    QVERIFY2(streamed.ok, qPrintable(streamed.error));
    QVERIFY(streamed.body.isEmpty());
    QVERIFY(joined == QByteArray::fromRawData(body->data(), qsizetype(body->size())));
    if (size > (1 << 20))
        QVERIFY(count > 1);
}

void HttpClientTest::piecesOnlyOfASuccess()
{
    // An error page is no part of what was asked for; the request asks for no encoding.
    LoopbackServer server;
    std::atomic<bool> identity{false};
    server.routes().Get("/guide", [&](const httplib::Request &request, httplib::Response &response) {
        identity = request.get_header_value("Accept-Encoding") == "identity";
        response.status = 404;
        response.set_content(std::string(300000, 'x'), "text/html");
    });
    server.start();
    HttpClient http;
    int count = 0;
    const HttpResult result =
        QCoro::waitFor(http.getInPieces(QUrl(server.baseUrl() + u"/guide"_s), [&](QByteArray) { ++count; }));
    QVERIFY(!result.ok);
    QCOMPARE(result.status, 404);
    QCOMPARE(count, 0);
    QVERIFY(identity);
}

void HttpClientTest::compressedBodiesArriveInflated_data()
{
    const std::string plain = listLike(3 << 20);
    const std::string half = plain.substr(0, plain.size() / 2);
    const std::string gzip = compressed(plain, 15 + 16);
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected"); // empty: the request fails
    const auto bytes = [](const std::string &text) {
        return QByteArray(text.data(), qsizetype(text.size()));
    };
    QTest::addRow("gzip") << "gzip"_ba << bytes(gzip) << bytes(plain);
    QTest::addRow("gzip, upper case") << "GZIP"_ba << bytes(gzip) << bytes(plain);
    QTest::addRow("gzip of two members")
        << "gzip"_ba << bytes(compressed(half, 31) + compressed(plain.substr(half.size()), 31))
        << bytes(plain);
    QTest::addRow("deflate, zlib") << "deflate"_ba << bytes(compressed(plain, 15)) << bytes(plain);
    QTest::addRow("deflate, raw") << "deflate"_ba << bytes(compressed(plain, -15)) << bytes(plain);
    QTest::addRow("identity") << "identity"_ba << bytes(plain) << bytes(plain);
    QTest::addRow("gzip cut short") << "gzip"_ba << bytes(gzip.substr(0, gzip.size() / 2)) << QByteArray();
    std::string damaged = gzip;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    damaged[damaged.size() / 2 + 1] = char(damaged[damaged.size() / 2 + 1] ^ 0x55);
    QTest::addRow("gzip damaged") << "gzip"_ba << bytes(damaged) << QByteArray();
    QTest::addRow("an encoding not asked for") << "br"_ba << bytes(gzip) << QByteArray();
    // 64 MB of one letter: a thousand times its compressed size.
    QTest::addRow("decompression bomb")
        << "gzip"_ba << bytes(compressed(std::string(64 << 20, 'a'), 31)) << QByteArray();
}

void HttpClientTest::compressedBodiesArriveInflated()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    LoopbackServer server;
    std::string accepted;
    server.routes().Get("/list", [&](const httplib::Request &request, httplib::Response &response) {
        accepted = request.get_header_value("Accept-Encoding");
        response.set_header("Content-Encoding", encoding.toStdString());
        // A type the server library leaves uncompressed itself.
        response.set_content(sent.toStdString(), "application/octet-stream");
    });
    server.start();

    HttpClient http;
    const HttpResult result = QCoro::waitFor(http.get(QUrl(server.baseUrl() + u"/list"_s)));
    QCOMPARE(QByteArray::fromStdString(accepted), "gzip, deflate"_ba);
    if (expected.isEmpty()) {
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        return;
    }
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.body.size(), expected.size());
    QVERIFY(result.body == expected);
}

void HttpClientTest::clientGoesMidRequest_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addRow("while the server is silent") << false;
    QTest::addRow("while the body is inflated") << true;
}

// The client's owner may go while a request is out (the program closing): the reply goes with
// the client, and nothing more runs for the request, in particular nothing reads the reply.
void HttpClientTest::clientGoesMidRequest()
{
    QFETCH(bool, answered);
    const std::string gzip = compressed(listLike(8 << 20), 31);
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    LoopbackServer server;
    const auto released = qScopeGuard([&] { release = true; });
    server.routes().Get("/list", [&](const httplib::Request &, httplib::Response &response) {
        asked = true;
        if (!answered) {
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzip, "application/octet-stream");
    });
    server.start();

    auto http = std::make_unique<HttpClient>();
    bool completed = false;
    auto request =
        http->get(QUrl(server.baseUrl() + u"/list"_s)).then([&](const HttpResult &) { completed = true; });
    const auto replies = http->manager()->findChildren<QNetworkReply *>();
    QCOMPARE(replies.size(), 1);
    if (answered) {
        // Connected after the request's own wait, so this runs once the body is in and being
        // inflated on a pool thread.
        QObject::connect(replies.first(), &QNetworkReply::finished, replies.first(), [&] { http.reset(); });
        QTRY_VERIFY(!http);
    } else {
        QTRY_VERIFY(asked);
        http.reset();
        release = true;
    }
    // The inflating is over and what it posted delivered.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QVERIFY(!completed);
}

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
