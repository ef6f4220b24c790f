// When the neighbour of the shown channel may be played ahead, and what turns that off.
#include "channels/channel_prebuffer.h"
#include "repositories/player/player_repository.h"
#include "support/loopback_server.h"
#include "support/media_fixture.h"
#include "support/test_registry.h"

#include <QtTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// An Xtream account "u" of the panel at `server` that allows two streams.
PlaybackAccount twoStreamAccount(const QString &server)
{
    PlaybackAccount account;
    account.serverAddress = server;
    account.userName = u"u"_s;
    account.maxConnections = 2;
    return account;
}

} // namespace

class ChannelPrebufferTest : public QObject
{
    Q_OBJECT
private slots:
    void init() { ChannelPrebuffer::forgetTurnedOff(); }
    void whereASecondStreamIsAllowed_data();
    void whereASecondStreamIsAllowed();
    void failingNeighbours_data();
    void failingNeighbours();
    void shownDropCountsOnlyAsTheNeighbourOpens_data();
    void shownDropCountsOnlyAsTheNeighbourOpens();
    void agedEnginesAreExchangedKeepingTheVolume();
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

// A neighbour the panel answers with an error: a dead channel (404, a stream that ends) is
// skipped as a neighbour for a while and the next one is played ahead; a refused connection
// (403, 429, 503) turns pre-buffering off for this playlist only (another playlist keeps it),
// asks for no later neighbour, and is tried again once the wait is over.
void ChannelPrebufferTest::failingNeighbours_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("refused");
    QTest::addRow("not found: the channel") << 404 << false;
    QTest::addRow("server error: the channel") << 500 << false;
    QTest::addRow("forbidden: the account") << 403 << true;
    QTest::addRow("too many requests: the account") << 429 << true;
    QTest::addRow("unavailable: the account") << 503 << true;
}

void ChannelPrebufferTest::failingNeighbours()
{
    QFETCH(int, status);
    QFETCH(bool, refused);
    LoopbackServer server;
    std::atomic_int asked{0};
    server.routes().Get(R"(/live/.*)", [&](const httplib::Request &, httplib::Response &response) {
        ++asked;
        response.status = status;
        response.set_content("no stream", "text/plain");
    });
    server.start();
    TestRegistry registry;
    PlaybackAccount account = twoStreamAccount(server.baseUrl());
    registry.get<PlayerRepository>().setPlaybackAccount(account);
    qint64 now = 1000;
    ChannelPrebuffer::setClock([&now] { return now; });
    const auto live = [&](const QString &user, int id) {
        return server.baseUrl() + u"/live/%1/p/%2.ts"_s.arg(user).arg(id);
    };

    ChannelPrebuffer prebuffer(registry.registry());
    QVERIFY(prebuffer.enabled());
    QSignalSpy turnedOff(&prebuffer, &ChannelPrebuffer::turnedOff);
    prebuffer.prepare(live(u"u"_s, 7));
    QCOMPARE(prebuffer.address(), live(u"u"_s, 7));
    QTRY_VERIFY_WITH_TIMEOUT(prebuffer.address().isEmpty(), 10000);
    QCOMPARE(turnedOff.count(), refused ? 1 : 0);
    QCOMPARE(prebuffer.enabled(), !refused);
    QCOMPARE(ChannelPrebuffer::isDead(live(u"u"_s, 7)), !refused);

    // The next neighbour: asked for unless the account refused.
    const int before = asked;
    prebuffer.prepare(live(u"u"_s, 8));
    QCOMPARE(prebuffer.address().isEmpty(), refused);
    QTRY_VERIFY_WITH_TIMEOUT(prebuffer.address().isEmpty(), 10000);
    if (refused)
        QCOMPARE(asked.load(), before);
    else
        QVERIFY(asked.load() > before);
    // The dead channel itself is not asked for again meanwhile.
    if (!refused) {
        const int now8 = asked;
        prebuffer.prepare(live(u"u"_s, 7));
        QVERIFY(prebuffer.address().isEmpty());
        QCOMPARE(asked.load(), now8);
    }

    // Another account of the same panel is another playlist.
    account.userName = u"v"_s;
    registry.get<PlayerRepository>().setPlaybackAccount(account);
    QVERIFY(prebuffer.enabled());
    account.userName = u"u"_s;
    registry.get<PlayerRepository>().setPlaybackAccount(account);

    // Ten minutes on, both are tried again.
    now += ChannelPrebuffer::retryAfterMs - 1;
    QCOMPARE(prebuffer.enabled(), !refused);
    now += 1;
    QVERIFY(prebuffer.enabled());
    QVERIFY(!ChannelPrebuffer::isDead(live(u"u"_s, 7)));
    const int again = asked;
    prebuffer.prepare(live(u"u"_s, 7));
    QCOMPARE(prebuffer.address(), live(u"u"_s, 7));
    QTRY_VERIFY_WITH_TIMEOUT(asked.load() > again, 10000);

    // And "off" opens nothing at all.
    registry.settings().prebufferChannels = u"off"_s;
    QVERIFY(!prebuffer.enabled());
    prebuffer.prepare(live(u"u"_s, 9));
    QVERIFY(prebuffer.address().isEmpty());
    ChannelPrebuffer::setClock({});
}

// The shown stream dropping just as a neighbour opens is the panel's answer to the second
// connection; dropping long after is the shown stream's own trouble.
void ChannelPrebufferTest::shownDropCountsOnlyAsTheNeighbourOpens_data()
{
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("refused");
    QTest::addRow("two seconds after") << qint64(2000) << true;
    QTest::addRow("a minute after") << qint64(60000) << false;
}

void ChannelPrebufferTest::shownDropCountsOnlyAsTheNeighbourOpens()
{
    QFETCH(qint64, after);
    QFETCH(bool, refused);
    if (!MediaFixture::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    MediaFixture media;
    const QString stream = media.makeTransportStream(u"live.ts"_s, 30);
    QVERIFY2(!stream.isEmpty(), qPrintable(media.lastError()));
    LoopbackServer server;
    server.routes().Get(R"(/gone/.*)", [](const httplib::Request &, httplib::Response &response) {
        response.status = 404;
    });
    server.start();
    TestRegistry registry;
    PlaybackAccount account = twoStreamAccount(server.baseUrl());
    registry.get<PlayerRepository>().setPlaybackAccount(account);
    qint64 now = 1000;
    ChannelPrebuffer::setClock([&now] { return now; });

    MpvOptions quiet;
    quiet.videoOutput = "null";
    quiet.audioOutput = "null";
    MpvPlayer shown(quiet);
    ChannelPrebuffer prebuffer(registry.registry());
    prebuffer.setShown(&shown);
    QSignalSpy turnedOff(&prebuffer, &ChannelPrebuffer::turnedOff);
    const QString neighbour = media.liveUrl(stream, QFileInfo(media.path(stream)).size() / 30);
    prebuffer.prepare(neighbour);
    QTRY_VERIFY_WITH_TIMEOUT(prebuffer.hidden() && prebuffer.hidden()->state()->playing(), 20000);
    // Played ahead unseen: no pause buffer on disk.
    QVERIFY(!prebuffer.hidden()->hasPauseBuffer());

    now += after;
    QSignalSpy failed(shown.state(), &MpvPlayerState::fileFailed);
    shown.open(server.baseUrl() + u"/gone/1.ts"_s);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(turnedOff.count(), refused ? 1 : 0);
    QCOMPARE(prebuffer.enabled(), !refused);
    QCOMPARE(prebuffer.address().isEmpty(), refused);
    ChannelPrebuffer::setClock({});
}

// An evening of channel changes: the two engines take turns, and one that has played its share of
// files is exchanged for a fresh one as it goes unseen; the sound keeps the user's volume.
void ChannelPrebufferTest::agedEnginesAreExchangedKeepingTheVolume()
{
    if (!MediaFixture::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    MediaFixture media;
    const QString stream = media.makeTransportStream(u"live.ts"_s, 30);
    QVERIFY2(!stream.isEmpty(), qPrintable(media.lastError()));
    TestRegistry registry;
    registry.get<PlayerRepository>().setPlaybackAccount(twoStreamAccount(u"http://127.0.0.1:1"_s));
    MpvOptions quiet;
    quiet.videoOutput = "null";
    quiet.audioOutput = "null";
    // Paced as a panel sends it: it does not end while the test runs.
    const qint64 rate = QFileInfo(media.path(stream)).size() / 30;
    QObject screen;
    MpvPlayer *shown = new MpvPlayer(quiet, &screen);
    shown->open(media.liveUrl(stream, rate));
    QVERIFY(MediaFixture::waitForPlaying(*shown));
    shown->setVolume(37);
    QTRY_COMPARE(shown->state()->volume(), 37.0);
    ChannelPrebuffer prebuffer(registry.registry());

    int exchanged = 0;
    const int changes = 2 * ChannelPrebuffer::filesBeforeExchange + 2;
    for (int change = 1; change <= changes; ++change) {
        const QString neighbour = media.liveUrl(stream, rate) + u"&channel="_s + QString::number(change);
        prebuffer.setShown(shown);
        prebuffer.prepare(neighbour);
        const auto ahead = [&] {
            const MpvPlayer *hidden = prebuffer.hidden();
            return hidden && hidden->state()->queueAddress() == neighbour && !hidden->opening() &&
                   hidden->state()->playing();
        };
        QVERIFY2(QTest::qWaitFor(ahead, 20000),
                 qPrintable(u"change %1: enabled %2, %3"_s.arg(change).arg(prebuffer.enabled()).arg(prebuffer.address())));
        MpvPlayer *ready = prebuffer.take(neighbour, shown);
        QVERIFY2(ready, qPrintable(u"change %1"_s.arg(change)));
        ready->setParent(&screen);
        QTRY_COMPARE(ready->state()->volume(), 37.0);
        QTRY_VERIFY(!ready->state()->muted());
        QVERIFY(prebuffer.hidden() && prebuffer.hidden() != ready);
        QVERIFY(prebuffer.hidden()->engine().filesStarted() < ChannelPrebuffer::filesBeforeExchange);
        if (prebuffer.hidden() != shown)
            ++exchanged;
        shown = ready;
    }
    // Each engine went unseen about changes / 2 times; both were exchanged at least once.
    QVERIFY2(exchanged >= 2, qPrintable(QString::number(exchanged)));
    QVERIFY(shown->state()->playing());
}

QTEST_MAIN(ChannelPrebufferTest)
#include "tst_channel_prebuffer.moc"
