// When the neighbour of the shown channel may be played ahead, and what turns that off.
#include "channels/channel_prebuffer.h"
#include "repositories/player/player_repository.h"
#include "support/loopback_server.h"
#include "support/test_registry.h"

#include <QtTest>

#include <atomic>

using namespace Qt::StringLiterals;

class ChannelPrebufferTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { ChannelPrebuffer::forgetTurnedOff(); }
    void whereASecondStreamIsAllowed_data();
    void whereASecondStreamIsAllowed();
    void failingNeighbourTurnsItOffForThePlaylist();
};

void ChannelPrebufferTest::whereASecondStreamIsAllowed_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("m3u");
    QTest::addColumn<int>("maxConnections");
    QTest::addColumn<bool>("allowed");
    QTest::addRow("auto, two") << "auto" << false << 2 << true;
    QTest::addRow("auto, no limit") << "auto" << false << 0 << true;
    QTest::addRow("auto, one") << "auto" << false << 1 << false;
    QTest::addRow("auto, unknown") << "auto" << false << -1 << false;
    QTest::addRow("auto, m3u") << "auto" << true << -1 << false;
    QTest::addRow("on, m3u") << "on" << true << -1 << true;
    QTest::addRow("on, unknown") << "on" << false << -1 << true;
    QTest::addRow("on, one") << "on" << false << 1 << false;
    QTest::addRow("off, two") << "off" << false << 2 << false;
    QTest::addRow("off, m3u") << "off" << true << -1 << false;
    QTest::addRow("unknown word is auto") << "always" << false << 2 << true;
}

void ChannelPrebufferTest::whereASecondStreamIsAllowed()
{
    QFETCH(QString, setting);
    QFETCH(bool, m3u);
    QFETCH(int, maxConnections);
    QFETCH(bool, allowed);
    PlaybackAccount account;
    account.isM3u = m3u;
    account.maxConnections = maxConnections;
    QCOMPARE(ChannelPrebuffer::allows(ChannelPrebuffer::modeFrom(setting), account), allowed);
}

// A neighbour the panel answers with an error: pre-buffering stops for this playlist (another
// playlist keeps it), and a later neighbour is not asked for.
void ChannelPrebufferTest::failingNeighbourTurnsItOffForThePlaylist()
{
    LoopbackServer server;
    std::atomic_int asked{0};
    server.routes().Get(R"(/live/.*)", [&](const httplib::Request &, httplib::Response &response) {
        ++asked;
        response.status = 404;
        response.set_content("no such channel", "text/plain");
    });
    server.start();
    TestRegistry registry;
    PlaybackAccount account;
    account.serverAddress = server.baseUrl();
    account.userName = u"u"_s;
    account.maxConnections = 2;
    registry.get<PlayerRepository>().setPlaybackAccount(account);

    ChannelPrebuffer prebuffer(registry.registry());
    QVERIFY(prebuffer.enabled());
    QSignalSpy turnedOff(&prebuffer, &ChannelPrebuffer::turnedOff);
    prebuffer.prepare(server.baseUrl() + u"/live/u/p/7.ts"_s);
    QCOMPARE(prebuffer.address(), server.baseUrl() + u"/live/u/p/7.ts"_s);
    QTRY_COMPARE_WITH_TIMEOUT(turnedOff.count(), 1, 10000);
    QVERIFY(!prebuffer.enabled());
    QVERIFY(prebuffer.address().isEmpty());
    const int before = asked;
    prebuffer.prepare(server.baseUrl() + u"/live/u/p/8.ts"_s);
    QVERIFY(prebuffer.address().isEmpty());
    QCOMPARE(asked.load(), before);

    // Another account of the same panel is another playlist.
    account.userName = u"v"_s;
    registry.get<PlayerRepository>().setPlaybackAccount(account);
    QVERIFY(prebuffer.enabled());
    // And "off" opens nothing at all.
    registry.settings().prebufferChannels = u"off"_s;
    QVERIFY(!prebuffer.enabled());
    prebuffer.prepare(server.baseUrl() + u"/live/v/p/8.ts"_s);
    QVERIFY(prebuffer.address().isEmpty());
    QCOMPARE(asked.load(), before);
}

QTEST_MAIN(ChannelPrebufferTest)
#include "tst_channel_prebuffer.moc"
