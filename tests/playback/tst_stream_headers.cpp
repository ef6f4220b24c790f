/*
 * Checks that request headers named in the provider's M3U list reach the stream server when real
 * libmpv plays the channel. initTestCase starts a ProviderProcess and parses its list once into
 * m_catalogue, which every test shares. The provider logs each request it serves, and takeRequests
 * reads and clears that log through its control endpoint. Tests open addresses on an MpvPlayer,
 * use playsAfterOpen to wait until that exact address plays, then compare the logged user agent
 * and referrer. A separate in-process LoopbackServer checks that extra headers arrive verbatim.
 */
#include "platform/mpv/mpv_player.h"
#include "repositories/content/m3u_parser.h"
#include "support/loopback_server.h"
#include "support/media_fixture.h"
#include "support/provider_process.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <httplib.h>

#include <clocale>
#include <mutex>

using namespace Qt::StringLiterals;

namespace {

MpvOptions quietOptions()
{
    MpvOptions options;
    options.videoOutput = "null";
    options.audioOutput = "null";
    return options;
}

// This user agent must appear both in the parsed entry's headers and in every logged guarded
// request.
const QString guardedAgent = u"QevGuarded/2.1 (X11; Linux x86_64)"_s;

} // namespace

// Channels of the provider's M3U list that name request headers, played by real libmpv: the
// provider answers the guarded stream only with its user agent and referrer, and records what
// each stream request carried.
class StreamHeadersTest : public QObject
{
    Q_OBJECT

    ProviderProcess m_provider;
    M3uCatalogue m_catalogue;

    // The referrer expected for the guarded channel is the provider's base URL followed by
    // "/portal/".
    QString guardedReferrer() const { return m_provider.baseUrl() + "/portal/"_L1; }

    // Linear search by exact title. It returns a null ChannelPtr when nothing matches, so callers
    // verify the result before using it.
    ChannelPtr channelNamed(const QString &title) const
    {
        for (const ChannelPtr &channel : m_catalogue.channels) {
            if (channel->title() == title)
                return channel;
        }
        return {};
    }

    httplib::Result providerGet(const std::string &path, const httplib::Headers &headers = {}) const
    {
        // Each call makes a fresh client to the provider's loopback port with a 30 s read timeout.
        // The result is false when the connection fails.
        httplib::Client client("127.0.0.1", m_provider.port());
        client.set_read_timeout(30, 0);
        return client.Get(path, headers);
    }

    // The stream requests the provider saw since the last call whose path starts with `prefix`.
    QList<QJsonObject> takeRequests(const QString &prefix)
    {
        const auto reply = providerGet("/control/requests?clear=1");
        // A failed or non-200 read returns an empty list, which callers catch by requiring a
        // non-empty one.
        if (!reply || reply->status != 200)
            return {};
        QList<QJsonObject> out;
        for (const QJsonValue &value : ProviderProcess::requestsOf(reply->body)) {
            if (value["path"_L1].toString().startsWith(prefix))
                out << value.toObject();
        }
        return out;
    }

    // Opens the address and waits until that file (not the one before it) plays.
    static bool playsAfterOpen(MpvPlayer &player, const QString &address, const StreamHeaders &headers)
    {
        // The spy exists before open, so a fileLoaded emitted during open is not missed. The
        // address check matters because the state may still describe the previous file.
        QSignalSpy loaded(&player.engine(), &MpvEngine::fileLoaded);
        player.open(address, headers);
        if (!loaded.wait(30000))
            return false;
        return QTest::qWaitFor(
            [&] {
                return player.state()->queueAddress() == address && player.state()->playing() &&
                       !player.state()->buffering();
            },
            30000);
    }

private slots:
    void initTestCase()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        // The provider is started with a five-channel catalogue.
        QVERIFY2(m_provider.start({}, {"--catalogue-size", "5"}), qPrintable(m_provider.errorString()));
        const auto list = providerGet("/m3u/demo.m3u");
        QVERIFY(list && list->status == 200);
        m_catalogue = parseM3uText(QByteArray::fromStdString(list->body), {});
        // If loaded is false, the parse failed and every test here would be looking up channels in
        // an empty list.
        QVERIFY(m_catalogue.loaded);
    }

    void cleanupTestCase()
    {
        // The shared catalogue is dropped before the provider stops, and then the thread pool is
        // drained.
        m_catalogue = {};
        m_provider.stop();
        QThreadPool::globalInstance()->waitForDone();
    }

    void guardedChannelPlaysWithItsHeaders_data()
    {
        QTest::addColumn<QString>("title");
        // Both rows must yield the same bare address and the same headers, whichever way the list
        // writes them.
        QTest::addRow("option lines") << u"Guarded Channel"_s;
        QTest::addRow("address suffix") << u"Guarded Channel Suffix"_s;
    }

    // The channel's headers reach the server with its stream, and only with it: the next open
    // without headers, on the same engine, sends the engine's own user agent and no referrer.
    void guardedChannelPlaysWithItsHeaders()
    {
        QFETCH(QString, title);
        const ChannelPtr guarded = channelNamed(title);
        QVERIFY(guarded && guarded->entry());
        const QString address = guarded->m3uUrl();
        // The address holds no headers, so everything they carry has to come from the entry's
        // stream headers.
        QCOMPARE(address, m_provider.baseUrl() + "/guarded/live.ts"_L1);
        const StreamHeaders headers = guarded->entry()->streamHeaders();
        QCOMPARE(headers.userAgent(), guardedAgent);
        QCOMPARE(headers.referrer(), guardedReferrer());

        // The first channel serves as the headerless control: it has no headers and a /live/
        // address.
        const ChannelPtr plain = m_catalogue.channels.first();
        QVERIFY(plain->entry()->streamHeaders().isEmpty());
        QVERIFY(plain->m3uUrl().contains("/live/"_L1));

        // An empty prefix matches every path, so this call only clears what was logged earlier.
        takeRequests({});
        MpvPlayer player(quietOptions());
        QVERIFY2(playsAfterOpen(player, address, headers), qPrintable(player.state()->lastError()));
        const QList<QJsonObject> guardedRequests = takeRequests(u"/guarded/"_s);
        QVERIFY(!guardedRequests.isEmpty());
        // Every guarded request must carry both headers, not just the first request.
        for (const QJsonObject &request : guardedRequests) {
            QCOMPARE(request["user_agent"_L1].toString(), guardedAgent);
            QCOMPARE(request["referer"_L1].toString(), guardedReferrer());
        }

        QVERIFY2(playsAfterOpen(player, plain->m3uUrl(), plain->entry()->streamHeaders()),
                 qPrintable(player.state()->lastError()));
        const QList<QJsonObject> plainRequests = takeRequests(u"/live/"_s);
        QVERIFY(!plainRequests.isEmpty());
        // Each plain request must carry some other user agent and no referrer, which shows the
        // guarded headers did not stick to the engine.
        for (const QJsonObject &request : plainRequests) {
            QVERIFY(!request["user_agent"_L1].toString().isEmpty());
            QVERIFY(request["user_agent"_L1].toString() != guardedAgent);
            QCOMPARE(request["referer"_L1].toString(), QString());
        }

        // The guarded address opened again without its headers is refused.
        QSignalSpy failed(player.state(), &MpvPlayerState::fileFailed);
        player.open(address);
        QVERIFY(failed.wait(30000));
        const QList<QJsonObject> refused = takeRequests(u"/guarded/"_s);
        QVERIFY(!refused.isEmpty());
        // Only the first refused request is checked to show it lacked the guarded agent.
        QVERIFY(refused.first()["user_agent"_L1].toString() != guardedAgent);
    }

    // Headers beyond the user agent and referrer go to the server as they are, commas included.
    void furtherHeadersReachTheServer()
    {
        MediaFixture media;
        // A 3-second transport stream is served by an in-process server. Its handler records the
        // headers of every request.
        const QString file = media.makeTransportStream(u"short.ts"_s, 3);
        QVERIFY2(!file.isEmpty(), qPrintable(media.lastError()));
        QFile source(media.path(file));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const std::string bytes = source.readAll().toStdString();

        std::mutex mutex;
        QList<httplib::Headers> seen;
        LoopbackServer server;
        server.routes().Get("/short.ts", [&](const httplib::Request &request, httplib::Response &response) {
            {
                // The handler runs on the server's thread, so the mutex guards the list shared
                // with the test thread.
                std::lock_guard lock(mutex);
                seen << request.headers;
            }
            response.set_content(bytes, "video/mp2t");
        });
        server.start();

        StreamHeaders headers;
        // A value with commas must arrive as one header, neither split nor trimmed.
        headers.set(u"X-Key"_s, u"a,b, c"_s);
        headers.set(u"Origin"_s, u"http://o.example"_s);
        headers.set(u"User-Agent"_s, u"Agent/9"_s);
        MpvPlayer player(quietOptions());
        QVERIFY(playsAfterOpen(player, server.baseUrl() + "/short.ts"_L1, headers));
        // The lock is held while reading, since the server may still be answering libmpv's
        // requests.
        std::lock_guard lock(mutex);
        QVERIFY(!seen.isEmpty());
        const httplib::Headers &first = seen.first();
        // Returns an empty string for an absent header, so a missing header fails the comparison
        // instead of dereferencing end().
        const auto value = [&](const char *name) {
            const auto found = first.find(name);
            return found == first.end() ? std::string() : found->second;
        };
        QCOMPARE(value("X-Key"), std::string("a,b, c"));
        QCOMPARE(value("Origin"), std::string("http://o.example"));
        QCOMPARE(value("User-Agent"), std::string("Agent/9"));
    }

    // Without the headers the provider refuses the stream, so the player reports a failure.
    void guardedStreamWithoutHeadersIsRefused()
    {
        const auto bare = providerGet("/guarded/live.ts");
        QVERIFY(bare);
        // A plain request with no headers gets 403. This establishes the provider's refusal
        // independently of libmpv.
        QCOMPARE(bare->status, 403);

        MpvPlayer player(quietOptions());
        QSignalSpy failed(player.state(), &MpvPlayerState::fileFailed);
        // The player must then emit fileFailed for the same address and not be playing.
        player.open(channelNamed(u"Guarded Channel"_s)->m3uUrl());
        QVERIFY(failed.wait(30000));
        QVERIFY(!player.state()->playing());
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // This sets the C numeric locale that libmpv requires, applied after QCoreApplication as in
    // the other playback tests.
    std::setlocale(LC_NUMERIC, "C");
    StreamHeadersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stream_headers.moc"
