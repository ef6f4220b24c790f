/*
 * Exercises HttpClient against two kinds of server: a provider process started once with faults on
 * three actions, and a LoopbackServer built per test that serves a fixed body or chunks of one.
 * Requests go through get, which returns the whole body under the answer or list size limit, or
 * through getInPieces, which hands the body to a callback and may ask a second callback whether
 * there is room. Results are awaited either with QCoro::waitFor or by storing them from a then()
 * continuation while QTRY macros spin the event loop. The helpers build bytes whose slices differ,
 * zlib-compressed copies of text, and list-like JSON text.
 */
#include "shared/config/settings.h"
#include "shared/net/http_client.h"
#include "support/loopback_server.h"
#include "support/provider_process.h"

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
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream zip{};
    deflateInit2(&zip, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is an upper bound for the whole input, so the single Z_FINISH call below has
    // room to finish in one pass.
    std::string out(deflateBound(&zip, uLong(plain.size())), '\0');
    zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
    zip.avail_in = uInt(plain.size());
    zip.next_out = reinterpret_cast<Bytef *>(out.data());
    zip.avail_out = uInt(out.size());
    deflate(&zip, Z_FINISH);
    // The buffer was sized for the worst case; cut it to the bytes actually written.
    out.resize(zip.total_out);
    deflateEnd(&zip);
    return out;
}

// Text that compresses the way a catalogue list does, a few times over, not a thousand.
std::string listLike(size_t size)
{
    std::string out;
    // Whole records are appended until the text reaches `size`, e.g. i = 0 gives
    // {"num":0,"name":"Film 0","stream_id":7},; the resize below then cuts the last record, so the
    // result is only bytes, not valid JSON.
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
    void initTestCase();
    void brokenRepliesAreRefused_data();
    void brokenRepliesAreRefused();
    void sizeLimitOfEachKind_data();
    void sizeLimitOfEachKind();
    void fullReceiverHoldsTheReply();
    void limitSettings_data();
    void limitSettings();
    void bodyArrivesWhole_data();
    void bodyArrivesWhole();
    void piecesOnlyOfASuccess();
    void compressedBodiesArriveInflated_data();
    void compressedBodiesArriveInflated();
    void clientGoesMidRequest_data();
    void clientGoesMidRequest();

private:
    // Started once in initTestCase and used only by brokenRepliesAreRefused; the other tests run
    // their own LoopbackServer.
    ProviderProcess m_provider;
};

void HttpClientTest::initTestCase()
{
    // The catalogue size and three faults are passed as provider arguments: stall on
    // get_live_categories, trickle on get_vod_categories and endless on get_series, which the rows
    // of brokenRepliesAreRefused_data pick by action.
    QVERIFY2(m_provider.start({}, {"--catalogue-size", "5", "--fault", "stall:get_live_categories", "--fault",
                                   "trickle:get_vod_categories", "--fault", "endless:get_series"}),
             qPrintable(m_provider.errorString()));
}

void HttpClientTest::brokenRepliesAreRefused_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("inPieces");
    QTest::addColumn<int>("stall"); // the limit, in seconds
    QTest::addColumn<QString>("error");
    QTest::addRow("a body that stalls after its headers")
        << "get_live_categories" << false << 1 << "The server stopped sending (1 s without data)";
    QTest::addRow("a body in pieces that stalls")
        << "get_live_categories" << true << 1 << "The server stopped sending (1 s without data)";
    // Two seconds, so that a byte surely falls within each.
    QTest::addRow("a byte a second") << "get_vod_categories" << false << 2
                                     << "The server sends too slowly (less than 1 KB in 2 s)";
    // The endless action is stopped by the 4 MB list limit the test sets, not by the stall limit.
    QTest::addRow("a list that never ends")
        << "get_series" << false << 1 << "The server's reply is larger than 4 MB";
    QTest::addRow("pieces that never end")
        << "get_series" << true << 1 << "The server's reply is larger than 4 MB";
}

// Servers that send their headers and then stall, trickle or never end are given up with a
// reason a person can read.
void HttpClientTest::brokenRepliesAreRefused()
{
    QFETCH(QString, action);
    QFETCH(bool, inPieces);
    QFETCH(int, stall);
    QFETCH(QString, error);
    HttpLimits limits;
    limits.stall = std::chrono::seconds(stall);
    // 4 << 20 = 4194304 bytes, the "4 MB" in the expected errors.
    limits.listBytes = qint64(4) << 20;
    HttpClient http(limits);
    const QUrl url(m_provider.baseUrl() + u"/player_api.php?username=demo&password=demo&action="_s + action);
    std::optional<HttpResult> result;
    qint64 handedOn = 0;
    // In pieces, the callback only counts bytes so the test can check how much was handed on
    // before the refusal.
    auto request = inPieces ? http.getInPieces(url, [&](QByteArray piece) { handedOn += piece.size(); })
                            : http.get(url, HttpClient::Reply::list);
    // The continuation fills `result`; `done` keeps the continued task alive while QTRY spins the
    // event loop.
    auto done = std::move(request).then([&](const HttpResult &finished) { result = finished; });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QVERIFY(!result->ok);
    QCOMPARE(result->error, error);
    // A refused reply carries no partial body, whether it was read whole or in pieces.
    QVERIFY(result->body.isEmpty());
    // Pieces handed on before an endless reply is refused never add up to more than the list
    // limit.
    QVERIFY(handedOn <= limits.listBytes);
}

void HttpClientTest::sizeLimitOfEachKind_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("sized"); // sent with Content-Length
    QTest::addColumn<bool>("gzip");  // compressed: the limit holds for the inflated body
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("error"); // empty: the body arrives
    const int mb = 1 << 20;
    // Ten bytes under the 1 MB answer limit, so the body arrives.
    QTest::addRow("answer within") << false << true << false << mb - 10 << QString();
    QTest::addRow("answer past, sized")
        << false << true << false << 3 * mb << "The server's reply is larger than 1 MB";
    QTest::addRow("answer past, chunked")
        << false << false << false << 3 * mb << "The server's reply is larger than 1 MB";
    // The gzip body on the wire is small; the limit is broken only by its 3 MB once inflated.
    QTest::addRow("answer past, inflated")
        << false << true << true << 3 * mb << "The server's reply is larger than 1 MB";
    // The same 3 MB that fails as an answer fits within the 4 MB list limit.
    QTest::addRow("list within") << true << false << false << 3 * mb << QString();
    QTest::addRow("list within, inflated") << true << true << true << 3 * mb << QString();
    QTest::addRow("list past") << true << false << false << 5 * mb
                               << "The server's reply is larger than 4 MB";
}

// A login or details answer is held to a smaller size than a list.
void HttpClientTest::sizeLimitOfEachKind()
{
    QFETCH(bool, list);
    QFETCH(bool, sized);
    QFETCH(bool, gzip);
    QFETCH(int, size);
    QFETCH(QString, error);
    const std::string plain = listLike(size_t(size));
    // 31 = 15 + 16, a gzip stream. Held by shared_ptr because the chunked provider copies `body`
    // and may run after the route handler has returned.
    const auto body = std::make_shared<const std::string>(gzip ? compressed(plain, 31) : plain);
    LoopbackServer server;
    server.routes().Get("/reply", [&](const httplib::Request &, httplib::Response &response) {
        if (gzip)
            response.set_header("Content-Encoding", "gzip");
        // set_content sends a Content-Length; the other path sends chunks without one.
        if (sized) {
            response.set_content(*body, "application/octet-stream");
            return;
        }
        response.set_chunked_content_provider(
            "application/octet-stream", [body](size_t offset, httplib::DataSink &sink) {
                // An offset at or past the end closes the chunked stream.
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                // At most 64 KiB per chunk; a false return from write ends the transfer.
                return sink.write(body->data() + offset, std::min<size_t>(65536, body->size() - offset));
            });
    });
    server.start();
    HttpLimits limits;
    limits.answerBytes = qint64(1) << 20;
    limits.listBytes = qint64(4) << 20;
    HttpClient http(limits);
    // waitFor runs an event loop until the task has finished.
    const HttpResult result = QCoro::waitFor(http.get(
        QUrl(server.baseUrl() + u"/reply"_s), list ? HttpClient::Reply::list : HttpClient::Reply::answer));
    if (error.isEmpty()) {
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.body == QByteArray::fromStdString(plain));
    } else {
        QVERIFY(!result.ok);
        QCOMPARE(result.error, error);
    }
}

// While the receiver of pieces is full the rest stays in the network, however long that takes,
// and no stall is seen; a receiver that wants no more ends the request.
void HttpClientTest::fullReceiverHoldsTheReply()
{
    // 24 << 20 = 25165824 bytes, large enough that much of it is still in the network when the
    // receiver reports full.
    const auto body = std::make_shared<const std::string>(patterned(size_t(24) << 20));
    LoopbackServer server;
    server.routes().Get("/guide", [&](const httplib::Request &, httplib::Response &response) {
        response.set_content(*body, "application/octet-stream");
    });
    server.start();
    HttpLimits limits;
    limits.stall = std::chrono::seconds(1);
    HttpClient http(limits);
    const QUrl url(server.baseUrl() + u"/guide"_s);

    QByteArray joined;
    bool full = false;
    std::optional<HttpResult> result;
    auto request = http.getInPieces(
        url, [&](QByteArray piece) { joined += piece; },
        [&] { return full ? HttpClient::Room::full : HttpClient::Room::ready; });
    auto done = std::move(request).then([&](const HttpResult &finished) { result = finished; });
    // Room is taken away only after some data has arrived, so the pause falls mid-body.
    QTRY_VERIFY(joined.size() > 0);
    full = true;
    const qsizetype before = joined.size();
    QTest::qWait(2500); // longer than the stall limit: a pause of ours is no stall of the server's
    // While full, no further piece is handed on.
    QCOMPARE(joined.size(), before);
    QVERIFY(!result);
    // Reopening room lets the held rest flow.
    full = false;
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    QVERIFY2(result->ok, qPrintable(result->error));
    // The whole body, in order, proves nothing was lost or doubled across the pause.
    QVERIFY(joined == QByteArray::fromStdString(*body));

    std::optional<HttpResult> ended;
    qint64 taken = 0;
    auto refused = http.getInPieces(
        url, [&](QByteArray piece) { taken += piece.size(); },
        [&] { return taken > 0 ? HttpClient::Room::closed : HttpClient::Room::ready; });
    auto over = std::move(refused).then([&](const HttpResult &finished) { ended = finished; });
    QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), 20000);
    QVERIFY(!ended->ok);
    QVERIFY(taken < qint64(body->size()));
}

void HttpClientTest::limitSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<qint64>("stallMs");
    QTest::addColumn<qint64>("listBytes");
    QTest::addColumn<qint64>("answerBytes");
    const qint64 mb = qint64(1) << 20;
    // Defaults: stall 60000 ms, list 1024 MB, answer 16 MB.
    QTest::addRow("defaults") << QString() << QString() << qint64(60000) << 1024 * mb << 16 * mb;
    QTest::addRow("stall") << "REPLY_STALL_SECONDS"
                           << "5" << qint64(5000) << 1024 * mb << 16 * mb;
    // 0 turns the stall limit off, while a negative value falls back to the default.
    QTest::addRow("stall off") << "REPLY_STALL_SECONDS"
                               << "0" << qint64(0) << 1024 * mb << 16 * mb;
    QTest::addRow("stall negative") << "REPLY_STALL_SECONDS"
                                    << "-1" << qint64(60000) << 1024 * mb << 16 * mb;
    QTest::addRow("list") << "LIST_REPLY_LIMIT_MB"
                          << "2048" << qint64(60000) << 2048 * mb << 16 * mb;
    // Unlike the stall setting, 0 for the list limit falls back to the default.
    QTest::addRow("list zero") << "LIST_REPLY_LIMIT_MB"
                               << "0" << qint64(60000) << 1024 * mb << 16 * mb;
    // Surrounding spaces are accepted around the number.
    QTest::addRow("answer") << "REPLY_LIMIT_MB"
                            << " 32 " << qint64(60000) << 1024 * mb << 32 * mb;
    // Text that is no number leaves the default.
    QTest::addRow("answer, no number") << "REPLY_LIMIT_MB"
                                       << "big" << qint64(60000) << 1024 * mb << 16 * mb;
}

void HttpClientTest::limitSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(qint64, stallMs);
    QFETCH(qint64, listBytes);
    QFETCH(qint64, answerBytes);
    QHash<QString, QString> values;
    if (!key.isEmpty())
        values.insert(key, value);
    const HttpLimits limits = Settings::fromValues(values, false).httpLimits();
    QCOMPARE(qint64(limits.stall.count()), stallMs);
    QCOMPARE(limits.listBytes, listBytes);
    QCOMPARE(limits.answerBytes, answerBytes);
    // firstByte stays 15 s in every row; none of these keys changes it.
    QCOMPARE(limits.firstByte, std::chrono::milliseconds(15000));
}

void HttpClientTest::bodyArrivesWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pieces"); // 0: one reply with Content-Length; else chunks without it
    QTest::addRow("empty") << 0 << 0;
    QTest::addRow("small") << 1000 << 0;
    // (5 << 20) + 12345 = 5255225 bytes, not a multiple of any round slice size.
    QTest::addRow("many slices, sized") << (5 << 20) + 12345 << 0;
    QTest::addRow("many slices, chunked") << (5 << 20) + 777 << 4;
    // 300000 / 40 + 1 = 7501 bytes per chunk.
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
        // The + 1 keeps pieces * piece at or above the size: for (5 << 20) + 777 = 5243657 and 4
        // pieces, 1310914 + 1 = 1310915, and 4 * 1310915 = 5243660, so no fifth short chunk is
        // sent.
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
    // Default limits and the default reply kind.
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
    // A body over 1 MiB reaches the callback in more than one piece.
    if (size > (1 << 20))
        QVERIFY(count > 1);
}

void HttpClientTest::piecesOnlyOfASuccess()
{
    // An error page is no part of what was asked for; the request asks for no encoding.
    LoopbackServer server;
    // Atomic because the route handler runs on the server's thread while the test reads it on its
    // own.
    std::atomic<bool> identity{false};
    server.routes().Get("/guide", [&](const httplib::Request &request, httplib::Response &response) {
        identity = request.get_header_value("Accept-Encoding") == "identity";
        response.status = 404;
        // 300000 bytes is large enough that a client passing on error bodies would hand on at
        // least one piece.
        response.set_content(std::string(300000, 'x'), "text/html");
    });
    server.start();
    HttpClient http;
    int count = 0;
    const HttpResult result =
        QCoro::waitFor(http.getInPieces(QUrl(server.baseUrl() + u"/guide"_s), [&](QByteArray) { ++count; }));
    QVERIFY(!result.ok);
    QCOMPARE(result.status, 404);
    // The 404 body is never handed to the piece callback; only the status is reported.
    QCOMPARE(count, 0);
    QVERIFY(identity);
}

void HttpClientTest::compressedBodiesArriveInflated_data()
{
    const std::string plain = listLike(3 << 20);
    const std::string half = plain.substr(0, plain.size() / 2);
    // 15 + 16 selects a gzip wrapper.
    const std::string gzip = compressed(plain, 15 + 16);
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected"); // empty: the request fails
    const auto bytes = [](const std::string &text) {
        return QByteArray(text.data(), qsizetype(text.size()));
    };
    QTest::addRow("gzip") << "gzip"_ba << bytes(gzip) << bytes(plain);
    QTest::addRow("gzip, upper case") << "GZIP"_ba << bytes(gzip) << bytes(plain);
    // Two gzip members back to back must inflate to the whole text, so the client keeps reading
    // after the first member ends.
    QTest::addRow("gzip of two members")
        << "gzip"_ba << bytes(compressed(half, 31) + compressed(plain.substr(half.size()), 31))
        << bytes(plain);
    QTest::addRow("deflate, zlib") << "deflate"_ba << bytes(compressed(plain, 15)) << bytes(plain);
    // Raw deflate without the zlib header is also accepted under the name "deflate".
    QTest::addRow("deflate, raw") << "deflate"_ba << bytes(compressed(plain, -15)) << bytes(plain);
    QTest::addRow("identity") << "identity"_ba << bytes(plain) << bytes(plain);
    QTest::addRow("gzip cut short") << "gzip"_ba << bytes(gzip.substr(0, gzip.size() / 2)) << QByteArray();
    std::string damaged = gzip;
    // XOR with 0x55 changes two bytes in the middle of the stream.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    damaged[damaged.size() / 2 + 1] = char(damaged[damaged.size() / 2 + 1] ^ 0x55);
    QTest::addRow("gzip damaged") << "gzip"_ba << bytes(damaged) << QByteArray();
    // br was not offered in Accept-Encoding, so the client refuses the body rather than passing it
    // on.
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
        // Recorded so the test can check what get offered.
        accepted = request.get_header_value("Accept-Encoding");
        response.set_header("Content-Encoding", encoding.toStdString());
        // A type the server library leaves uncompressed itself.
        response.set_content(sent.toStdString(), "application/octet-stream");
    });
    server.start();

    HttpClient http;
    const HttpResult result = QCoro::waitFor(http.get(QUrl(server.baseUrl() + u"/list"_s)));
    // get offers exactly gzip and deflate.
    QCOMPARE(QByteArray::fromStdString(accepted), "gzip, deflate"_ba);
    // An empty expected body marks a row that must fail with a reason.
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
    // About 8 MiB of list text, gzip-compressed, so inflating it takes long enough to overlap the
    // client's destruction.
    const std::string gzip = compressed(listLike(8 << 20), 31);
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    LoopbackServer server;
    // Sets `release` on every exit, including an early return from a failed check, so the silent
    // handler stops looping and the server can shut down.
    const auto released = qScopeGuard([&] { release = true; });
    server.routes().Get("/list", [&](const httplib::Request &, httplib::Response &response) {
        asked = true;
        if (!answered) {
            // The silent case holds the connection open without an answer until released.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        response.set_header("Content-Encoding", "gzip");
        response.set_content(gzip, "application/octet-stream");
    });
    server.start();

    // Held by unique_ptr so the test can destroy the client while its request is out.
    auto http = std::make_unique<HttpClient>();
    bool completed = false;
    auto request =
        http->get(QUrl(server.baseUrl() + u"/list"_s)).then([&](const HttpResult &) { completed = true; });
    // The reply already exists when get returns, as the only QNetworkReply child of the client's
    // manager.
    const auto replies = http->manager()->findChildren<QNetworkReply *>();
    QCOMPARE(replies.size(), 1);
    if (answered) {
        // Connected after the request's own wait, so this runs once the body is in and being
        // inflated on a pool thread.
        QObject::connect(replies.first(), &QNetworkReply::finished, replies.first(), [&] { http.reset(); });
        QTRY_VERIFY(!http);
    } else {
        // Wait until the server has the request, destroy the client, and only then release the
        // handler.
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
