// Scheduled recordings run against real libmpv: a live channel of a loaded M3U list recorded
// from its begin to its end on an engine of its own, and where the account allows no second
// stream, nothing opened at all.
#include "blocs/content/content_bloc.h"
#include "channels/channel_prebuffer.h"
#include "channels/scheduled_recorder.h"
#include "platform/mpv/mpv_player.h"
#include "repositories/player/player_repository.h"
#include "repositories/recording/recording_library.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/recording/stream_recorder.h"
#include "support/fake_xtream_server.h"
#include "support/loopback_server.h"
#include "support/media_fixture.h"
#include "support/test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 plentyOfSpace = qint64(100) << 30;
constexpr qint64 base = 1'800'000'000;
constexpr int patience = 20000;

// One channel of a loaded M3U list sending `address`, a recordings folder of its own, the
// schedule on the test's clock and the runner in the registry.
struct LiveChannel
{
    FakeXtreamServer provider;
    std::unique_ptr<TestRegistry> env;
    QTemporaryDir recordings;
    QString channelId;
    qint64 now{base};

    bool load(const QString &address)
    {
        provider.setM3u("#EXTM3U\n#EXTINF:-1 tvg-id=\"news.tv\" group-title=\"News\",News 24\n" +
                        address.toUtf8() + "\n");
        provider.start();
        env = std::make_unique<TestRegistry>(provider.serviceBaseUrl());
        env->settings().recordingsDirectory = recordings.path();
        // An M3U list says nothing of its limit: "on" counts it as allowing a second stream.
        env->settings().prebufferChannels = u"on"_s;
        env->openBoxes(u"p1"_s);
        PlaybackAccount account;
        account.isM3u = true;
        env->get<PlayerRepository>().setPlaybackAccount(account);
        ContentBloc &contents = env->get<ContentBloc>();
        contents.loadContents(provider.baseUrl() + u"/get.php?username=u&password=p"_s);
        if (!QTest::qWaitFor([&] { return contents.state().status == ContentProcessStatus::LOADED; },
                             patience) ||
            contents.state().channels.size() != 1)
            return false;
        channelId = contents.state().channels.first()->id();
        schedule().setClock([this] { return now; });
        env->registry().registerLazy<ScheduledRecorder>();
        (void)runner();
        return true;
    }
    RecordingSchedule &schedule() { return env->get<RecordingSchedule>(); }
    ScheduledRecorder &runner() { return env->get<ScheduledRecorder>(); }
    void setNow(qint64 at)
    {
        now = at;
        schedule().setClock([this] { return now; });
    }
};

} // namespace

class ScheduledRecorderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<MediaFixture> m_media;
    QString m_stream;
    qint64 m_bytesPerSecond{0};

private slots:
    void initTestCase()
    {
        if (!MediaFixture::ffmpegAvailable())
            QSKIP("ffmpeg is not installed");
        m_media = std::make_unique<MediaFixture>();
        m_stream = m_media->makeTransportStream(u"channel.ts"_s, 30);
        QVERIFY2(!m_stream.isEmpty(), qPrintable(m_media->lastError()));
        // Sent faster than it plays (the engine reads ahead and records what it reads), never
        // all at once.
        m_bytesPerSecond = QFileInfo(m_media->path(m_stream)).size() / 30 * 8;
        StreamRecorder::setFreeSpaceProbe([](const QString &) { return plentyOfSpace; });
    }

    void cleanupTestCase() { StreamRecorder::setFreeSpaceProbe({}); }

    void recordsFromBeginToEnd();
    void aRefusedStartIsTold();
    void skippedWhereTheAccountAllowsOneStream_data();
    void skippedWhereTheAccountAllowsOneStream();
};

// The schedule's clock reaches the begin: the channel opens unseen and records, and no neighbour
// is played ahead meanwhile; at the end the file is closed under its own name in the recordings
// folder and the engine goes.
void ScheduledRecorderTest::recordsFromBeginToEnd()
{
    LiveChannel live;
    QVERIFY(live.load(m_media->liveUrl(m_stream, m_bytesPerSecond)));
    TestRegistry &env = *live.env;
    RecordingSchedule &schedule = live.schedule();
    ScheduledRecorder &runner = live.runner();
    ChannelPrebuffer prebuffer(env.registry());
    QVERIFY(prebuffer.enabled());

    const ScheduledRecording show{live.channelId, u"1. News 24"_s, u"Evening: news"_s, base + 600,
                                  base + 1800};
    QCOMPARE(schedule.toggle(show), RecordingSchedule::Toggle::added);
    QVERIFY(!runner.holdsStream());
    // A neighbour played ahead gives its stream up when the recording begins.
    const QString neighbour = m_media->liveUrl(m_stream, m_bytesPerSecond) + u"&n=2"_s;
    QSignalSpy turnedOff(&prebuffer, &ChannelPrebuffer::turnedOff);
    prebuffer.prepare(neighbour);
    QCOMPARE(prebuffer.address(), neighbour);

    live.setNow(show.recordFrom());
    QTRY_VERIFY(runner.engineOf(show.channelId, show.start));
    MpvPlayer *engine = runner.engineOf(show.channelId, show.start);
    QVERIFY(!prebuffer.enabled());
    QVERIFY(prebuffer.address().isEmpty());
    QCOMPARE(turnedOff.count(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(StreamRecorder::isRecording(engine), patience);
    const QString writing = StreamRecorder::of(engine)->temporaryPath();
    QCOMPARE(QFileInfo(writing).absolutePath(), QDir(live.recordings.path()).absolutePath());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(writing).size() > 0, patience);
    QVERIFY(env.shell().toasts.contains(u"Recording Evening: news (scheduled)"_s));

    const QPointer<MpvPlayer> watched(engine);
    live.setNow(show.recordUntil());
    QTRY_VERIFY(!runner.holdsStream());
    QVERIFY(prebuffer.enabled());
    QTRY_VERIFY(!watched);
    // The file is closed, then named.
    RecordingLibrary &library = env.get<RecordingLibrary>();
    QTRY_COMPARE_WITH_TIMEOUT(library.list().size(), 1, patience);
    QVERIFY(!QFileInfo::exists(writing));
    const QList<RecordingEntry> listed = library.list();
    QCOMPARE(listed.first().title, u"Evening: news"_s);
    QCOMPARE(listed.first().channelName, u"1. News 24"_s);
    QVERIFY(listed.first().bytes > 0);
    // The end is told with the recorder's own words.
    QTRY_VERIFY(env.shell().toasts.last().contains(u"Evening: news"_s));
    QCOMPARE(env.shell().toasts.filter(u"Cannot"_s), QStringList());
    QVERIFY(schedule.entries().isEmpty());
}

// The recorder refuses to start (too little free space): its words are told and the stream is
// let go at once, long before the programme's end.
void ScheduledRecorderTest::aRefusedStartIsTold()
{
    StreamRecorder::setFreeSpaceProbe([](const QString &) { return qint64(10) << 20; });
    const auto plenty =
        qScopeGuard([] { StreamRecorder::setFreeSpaceProbe([](const QString &) { return plentyOfSpace; }); });
    LiveChannel live;
    QVERIFY(live.load(m_media->liveUrl(m_stream, m_bytesPerSecond)));
    QSignalSpy holding(&live.runner(), &ScheduledRecorder::holdsStreamChanged);
    const ScheduledRecording show{live.channelId, u"1. News 24"_s, u"Match"_s, base - 60, base + 3600};
    QCOMPARE(live.schedule().toggle(show), RecordingSchedule::Toggle::added);
    QTRY_COMPARE_WITH_TIMEOUT(holding.count(), 2, patience);
    QVERIFY(!live.runner().holdsStream());
    const QStringList toasts = live.env->shell().toasts;
    QCOMPARE(toasts.size(), 1);
    QVERIFY2(toasts.first().contains(u"less than 1 GiB"_s), qPrintable(toasts.first()));
    QVERIFY(live.env->get<RecordingLibrary>().list().isEmpty());
}

void ScheduledRecorderTest::skippedWhereTheAccountAllowsOneStream_data()
{
    QTest::addColumn<bool>("m3u");
    QTest::addColumn<int>("maxConnections");
    QTest::addColumn<QString>("setting");
    QTest::addRow("one connection") << false << 1 << u"auto"_s;
    QTest::addRow("one connection, played ahead on") << false << 1 << u"on"_s;
    QTest::addRow("m3u list, limit unknown") << true << -1 << u"auto"_s;
}

void ScheduledRecorderTest::skippedWhereTheAccountAllowsOneStream()
{
    QFETCH(bool, m3u);
    QFETCH(int, maxConnections);
    QFETCH(QString, setting);
    LoopbackServer panel;
    std::atomic_int asked{0};
    panel.routes().Get(R"(/.*)", [&](const httplib::Request &, httplib::Response &response) {
        ++asked;
        response.status = 404;
    });
    panel.start();
    TestRegistry env;
    env.settings().prebufferChannels = setting;
    env.openBoxes(u"p1"_s);
    PlaybackAccount account;
    account.isM3u = m3u;
    account.serverAddress = panel.baseUrl();
    account.userName = u"u"_s;
    account.maxConnections = maxConnections;
    env.get<PlayerRepository>().setPlaybackAccount(account);

    RecordingSchedule &schedule = env.get<RecordingSchedule>();
    schedule.setClock([] { return base; });
    env.registry().registerLazy<ScheduledRecorder>();
    ScheduledRecorder &runner = env.get<ScheduledRecorder>();
    QSignalSpy holding(&runner, &ScheduledRecorder::holdsStreamChanged);
    QSignalSpy began(&schedule, &RecordingSchedule::began);
    const ScheduledRecording show{u"7"_s, u"7. Seven"_s, u"Match"_s, base - 60, base + 3600};
    QCOMPARE(schedule.toggle(show), RecordingSchedule::Toggle::added);
    QTRY_COMPARE(began.count(), 1);

    QCOMPARE(holding.count(), 0);
    QVERIFY(!runner.engineOf(show.channelId, show.start));
    QCOMPARE(asked.load(), 0);
    QCOMPARE(env.shell().toasts.size(), 1);
    QVERIFY2(env.shell().toasts.first().contains(u"cannot run beside what plays"_s),
             qPrintable(env.shell().toasts.first()));
    QVERIFY(env.shell().toasts.first().contains(u"Match"_s));
}

QTEST_MAIN(ScheduledRecorderTest)
#include "tst_scheduled_recorder.moc"
