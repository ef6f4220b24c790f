#include "shared/net/http_client.h"
#include "support/loopback_server.h"

#include <QCoroTask>
#include <QTest>

#include <memory>
#include <string>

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

} // namespace

class HttpClientTest : public QObject
{
    Q_OBJECT

private slots:
    void bodyArrivesWhole_data();
    void bodyArrivesWhole();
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
}

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
