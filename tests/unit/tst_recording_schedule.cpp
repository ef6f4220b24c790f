// The schedule of recordings: kept in the playlist's box across a restart, what it takes and
// refuses, what it drops when read, and when it says a recording begins and ends.
#include "repositories/recording/recording_schedule.h"
#include "repositories/storage/storage_repository.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed clock reading every case starts from; programme starts and stops are written as offsets
// from it, in the same units as margin.
constexpr qint64 base = 1'800'000'000;
// A recording begins margin before its start and ends margin after its stop; the cases probe one
// unit either side of those points.
constexpr qint64 margin = ScheduledRecording::marginSeconds;

// Builds a recording whose display name is the channel with "1. " in front, so c1 gives "1. c1";
// the fields go channel, name, title, start, stop.
ScheduledRecording programme(const QString &channel, const QString &title, qint64 start, qint64 stop)
{
    return {channel, u"1. "_s + channel, title, start, stop};
}

// The raw text the schedule keeps in the open playlist box, read back so a case sees what a
// restart would; an empty schedule reads "[]".
QString stored(StorageRepository &storage)
{
    return storage.getStringData(QString::fromLatin1(RecordingSchedule::storageKey));
}

} // namespace

class RecordingScheduleTest : public QObject
{
    Q_OBJECT
private slots:
    void keptPerPlaylistAcrossARestart();
    void toggle_data();
    void toggle();
    void readingDropsEndedProgrammes_data();
    void readingDropsEndedProgrammes();
    void beginsAndEndsAtItsMargins();
    void takingARecordingOffEndsIt();
    void readingAgainKeepsARecordingUnderWay();
};

void RecordingScheduleTest::keptPerPlaylistAcrossARestart()
{
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    qint64 now = base;
    const ScheduledRecording late = programme(u"c2"_s, u"Late news"_s, now + 7200, now + 9000);
    const ScheduledRecording film = programme(u"c1"_s, u"Film"_s, now + 3600, now + 7200);
    {
        // Scoped so the first schedule is gone before the box is flushed and reopened, as across a
        // restart.
        RecordingSchedule schedule(storage);
        // The clock captures now by reference, so later changes to now are seen without installing
        // a new clock.
        schedule.setClock([&now] { return now; });
        QCOMPARE(schedule.toggle(late), RecordingSchedule::Toggle::added);
        QCOMPARE(schedule.toggle(film), RecordingSchedule::Toggle::added);
    }
    // Flushed, closed and reopened, so the second schedule reads what storage holds rather than
    // what the first kept in memory.
    storage.flush();
    QCoro::waitFor(storage.closePlaylistBox(u"p1"_s));
    QCoro::waitFor(storage.initDataStroage(u"p1"_s));
    RecordingSchedule again(storage);
    again.setClock([&now] { return now; });
    again.reload();
    // Entries come back ordered by start: film at +3600 comes before late at +7200, although late
    // was added first.
    QCOMPARE(again.entries(), (QList<ScheduledRecording>{film, late}));
    QVERIFY(again.has(u"c2"_s, now + 7200));
    // has matches channel and start together: c2 at the film's start time is not scheduled.
    QVERIFY(!again.has(u"c2"_s, now + 3600));

    // Another playlist has its own schedule, and the first keeps its own.
    QCoro::waitFor(storage.initDataStroage(u"p2"_s));
    again.reload();
    QVERIFY(again.entries().isEmpty());
    QCoro::waitFor(storage.initDataStroage(u"p1"_s));
    again.reload();
    QCOMPARE(again.entries().size(), 2);
}

void RecordingScheduleTest::toggle_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("stop");
    QTest::addColumn<bool>("added");
    // Now is pinned to base. Anything that has not yet stopped is accepted, whether it is to come,
    // on air or starting within the margin. A stop at or before now is refused.
    QTest::addRow("to come") << u"c1"_s << base + 3600 << base + 5400 << true;
    QTest::addRow("on air") << u"c1"_s << base - 600 << base + 600 << true;
    QTest::addRow("starting within the margin") << u"c1"_s << base + 60 << base + 1800 << true;
    QTest::addRow("ended") << u"c1"_s << base - 3600 << base - 60 << false;
    QTest::addRow("ending now") << u"c1"_s << base - 3600 << base << false;
    QTest::addRow("no channel") << QString() << base + 3600 << base + 5400 << false;
    // Equal start and stop are treated as stop before start, so a zero-length programme is
    // refused.
    QTest::addRow("stop before start") << u"c1"_s << base + 3600 << base + 3600 << false;
}

// A programme is added once and taken off by the same toggle; a refused one leaves nothing.
void RecordingScheduleTest::toggle()
{
    QFETCH(QString, channel);
    QFETCH(qint64, start);
    QFETCH(qint64, stop);
    QFETCH(bool, added);
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    RecordingSchedule schedule(storage);
    schedule.setClock([] { return base; });
    // Counts changed emissions; the rows expect it to fire once for a successful add and never for
    // a refused toggle.
    QSignalSpy changed(&schedule, &RecordingSchedule::changed);
    const ScheduledRecording recording = programme(channel, u"Show"_s, start, stop);

    QCOMPARE(schedule.toggle(recording),
             added ? RecordingSchedule::Toggle::added : RecordingSchedule::Toggle::refused);
    QCOMPARE(schedule.has(channel, start), added);
    QCOMPARE(stored(storage).contains(u"Show"_s), added);
    QCOMPARE(changed.count(), added ? 1 : 0);
    if (!added)
        return;
    // A second toggle of the same channel and start removes the entry and leaves the box holding
    // an empty list.
    QCOMPARE(schedule.toggle(recording), RecordingSchedule::Toggle::removed);
    QVERIFY(!schedule.has(channel, start));
    QCOMPARE(stored(storage), u"[]"_s);
}

void RecordingScheduleTest::readingDropsEndedProgrammes_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("stop");
    QTest::addColumn<bool>("kept");
    QTest::addRow("to come") << base + 600 << base + 1200 << true;
    QTest::addRow("on air") << base - 600 << base + 1200 << true;
    // A stop 60 before now counts as ended on reading even though it is within the stop margin;
    // only a recording already under way is kept through its margin, as
    // readingAgainKeepsARecordingUnderWay shows.
    QTest::addRow("ended within the margin") << base - 1200 << base - 60 << false;
    QTest::addRow("ended long ago") << qint64(100) << qint64(200) << false;
}

void RecordingScheduleTest::readingDropsEndedProgrammes()
{
    QFETCH(qint64, start);
    QFETCH(qint64, stop);
    QFETCH(bool, kept);
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    // Writes two entries straight into the box, one with a channel and one with an empty channel,
    // bypassing toggle so that reload must do the filtering itself.
    storage.saveStringData(
        QString::fromLatin1(RecordingSchedule::storageKey),
        u"[{\"channel\":\"c1\",\"name\":\"1. One\",\"title\":\"Show\",\"start\":%1,\"stop\":%2},"
        u"{\"channel\":\"\",\"title\":\"No channel\",\"start\":%1,\"stop\":%2}]"_s.arg(start)
            .arg(stop));
    RecordingSchedule schedule(storage);
    schedule.setClock([] { return base; });
    // Reading with now at base keeps what has not stopped; the empty-channel entry is dropped
    // whatever its times.
    schedule.reload();
    const QList<ScheduledRecording> expected =
        kept ? QList<ScheduledRecording>{{u"c1"_s, u"1. One"_s, u"Show"_s, start, stop}}
             : QList<ScheduledRecording>{};
    QCOMPARE(schedule.entries(), expected);
    // What was dropped is gone from the box too.
    QVERIFY(!stored(storage).contains(u"No channel"_s));
    QCOMPARE(stored(storage).contains(u"Show"_s), kept);
}

// The recording begins two minutes before the start and ends two minutes after the stop, told
// once each; then it is gone from the schedule and the box.
void RecordingScheduleTest::beginsAndEndsAtItsMargins()
{
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    qint64 now = base;
    RecordingSchedule schedule(storage);
    // Moves the clock to at and installs the clock again; each step below goes through here.
    const auto setNow = [&](qint64 at) {
        now = at;
        schedule.setClock([&now] { return now; });
    };
    setNow(base);
    const ScheduledRecording film = programme(u"c1"_s, u"Film"_s, base + 3600, base + 7200);
    const ScheduledRecording later = programme(u"c2"_s, u"Later"_s, base + 7200, base + 9000);
    QCOMPARE(schedule.toggle(later), RecordingSchedule::Toggle::added);
    QCOMPARE(schedule.toggle(film), RecordingSchedule::Toggle::added);
    QSignalSpy began(&schedule, &RecordingSchedule::began);
    QSignalSpy ended(&schedule, &RecordingSchedule::ended);

    // One unit before the begin point nothing fires; processEvents first gives any due timer a
    // chance to run.
    setNow(film.start - margin - 1);
    QCoreApplication::processEvents();
    QCOMPARE(began.count(), 0);
    setNow(film.start - margin);
    // At exactly film.start - margin the begin fires once, carrying the film, and only that
    // channel counts as running.
    QTRY_COMPARE(began.count(), 1);
    QCOMPARE(began.first().first().value<ScheduledRecording>(), film);
    QVERIFY(schedule.isRunning(film.channelId, film.start));
    QVERIFY(!schedule.isRunning(later.channelId, later.start));

    // The next programme's margin overlaps this one's: both record for those minutes.
    setNow(film.stop + margin - 1);
    QTRY_COMPARE(began.count(), 2);
    QCOMPARE(began.last().first().value<ScheduledRecording>(), later);
    QCOMPARE(ended.count(), 0);
    // At film.stop + margin the film ends and is dropped from memory and from the box, while later
    // stays stored.
    setNow(film.stop + margin);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<ScheduledRecording>(), film);
    QVERIFY(!schedule.has(film.channelId, film.start));
    QVERIFY(!stored(storage).contains(u"Film"_s));
    QVERIFY(stored(storage).contains(u"Later"_s));

    // A computer asleep through the rest: the end is told on waking, nothing begins again.
    setNow(later.stop + 3600);
    QTRY_COMPARE(ended.count(), 2);
    QCOMPARE(began.count(), 2);
    QVERIFY(schedule.entries().isEmpty());
    QCOMPARE(stored(storage), u"[]"_s);
}

void RecordingScheduleTest::takingARecordingOffEndsIt()
{
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    RecordingSchedule schedule(storage);
    schedule.setClock([] { return base; });
    QSignalSpy began(&schedule, &RecordingSchedule::began);
    QSignalSpy ended(&schedule, &RecordingSchedule::ended);
    // On air: it records from now.
    const ScheduledRecording news = programme(u"c1"_s, u"News"_s, base - 300, base + 900);
    // Starting 300 before now, the programme is already on air, so its begin arrives from the
    // event loop, hence QTRY.
    QCOMPARE(schedule.toggle(news), RecordingSchedule::Toggle::added);
    QTRY_COMPARE(began.count(), 1);
    // Removing a running recording ends it at once: ended is counted without waiting.
    QCOMPARE(schedule.toggle(news), RecordingSchedule::Toggle::removed);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<ScheduledRecording>(), news);
}

// The catalogue of the same playlist loaded again leaves a recording under way alone; another
// playlist's ends it.
void RecordingScheduleTest::readingAgainKeepsARecordingUnderWay()
{
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    RecordingSchedule schedule(storage);
    qint64 now = base;
    schedule.setClock([&now] { return now; });
    const ScheduledRecording news = programme(u"c1"_s, u"News"_s, base - 300, base + 900);
    QCOMPARE(schedule.toggle(news), RecordingSchedule::Toggle::added);
    // The spies attach after toggle, and the begin still reaches them because it is delivered
    // later from the event loop.
    QSignalSpy began(&schedule, &RecordingSchedule::began);
    QSignalSpy ended(&schedule, &RecordingSchedule::ended);
    QTRY_COMPARE(began.count(), 1);

    // In its margin after the stop, it is still under way.
    now = news.stop + 60;
    // reload on the same playlist neither ends the running recording nor, as processEvents then
    // shows, begins it a second time.
    schedule.reload();
    QVERIFY(schedule.isRunning(news.channelId, news.start));
    QCOMPARE(ended.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(began.count(), 1);

    QCoro::waitFor(storage.initDataStroage(u"p2"_s));
    // After the switch to p2, reload ends the recording synchronously, so ended is already 1
    // without waiting.
    schedule.reload();
    QCOMPARE(ended.count(), 1);
    QVERIFY(!schedule.isRunning(news.channelId, news.start));
}

QTEST_GUILESS_MAIN(RecordingScheduleTest)
#include "tst_recording_schedule.moc"
