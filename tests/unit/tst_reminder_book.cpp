// Reminders of programmes to come: kept in the playlist's box across a restart, told once a
// minute before the start, dropped once the programme has begun.
#include "repositories/storage/storage_repository.h"
#include "repositories/util/reminder_book.h"
#include "support/test_registry.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

class ReminderBookTest : public QObject
{
    Q_OBJECT
private slots:
    void keptAcrossARestart();
    void toldOnceAMinuteBefore();
    void startedProgrammesAreDropped();
};

void ReminderBookTest::keptAcrossARestart()
{
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    qint64 now = 1'800'000'000;
    {
        ReminderBook book(storage);
        book.setClock([&now] { return now; });
        QVERIFY(book.toggle({u"c2"_s, u"2. Two"_s, u"Late news"_s, now + 7200, now + 9000}));
        QVERIFY(book.toggle({u"c1"_s, u"1. One"_s, u"Film"_s, now + 3600, now + 7200}));
        // The same channel and start again clears it; a started programme is refused.
        QVERIFY(!book.toggle({u"c2"_s, u"2. Two"_s, u"Late news"_s, now + 7200, now + 9000}));
        QVERIFY(!book.toggle({u"c3"_s, u"3"_s, u"Now"_s, now - 60, now + 60}));
        QVERIFY(book.toggle({u"c2"_s, u"2. Two"_s, u"Late news"_s, now + 7200, now + 9000}));
    }
    // The box written out, closed and opened again, as on the next start.
    storage.flush();
    QCoro::waitFor(storage.closePlaylistBox(u"p1"_s));
    QCoro::waitFor(storage.initDataStroage(u"p1"_s));
    ReminderBook again(storage);
    again.setClock([&now] { return now; });
    again.reload();
    QCOMPARE(again.reminders().size(), 2);
    QCOMPARE(again.reminders().first(), (Reminder{u"c1"_s, u"1. One"_s, u"Film"_s, now + 3600, now + 7200}));
    QVERIFY(again.has(u"c2"_s, now + 7200));
    // Another playlist has its own.
    QCoro::waitFor(storage.initDataStroage(u"p2"_s));
    again.reload();
    QVERIFY(again.reminders().isEmpty());
}

void ReminderBookTest::toldOnceAMinuteBefore()
{
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    qint64 now = 1'800'000'000;
    ReminderBook book(storage);
    book.setClock([&now] { return now; });
    const Reminder film{u"c1"_s, u"1. One"_s, u"Film"_s, now + 3600, now + 7200};
    const Reminder later{u"c2"_s, u"2. Two"_s, u"Later"_s, now + 7200, now + 9000};
    QVERIFY(book.toggle(later));
    QVERIFY(book.toggle(film));
    QSignalSpy due(&book, &ReminderBook::due);
    // Two minutes before: nothing yet.
    now = film.start - 120;
    book.setClock([&now] { return now; });
    QTest::qWait(50);
    QCOMPARE(due.count(), 0);
    // Within the minute before: told, once, and gone from the box.
    now = film.start - 30;
    book.setClock([&now] { return now; });
    QTRY_COMPARE(due.count(), 1);
    QCOMPARE(due.first().first().value<Reminder>(), film);
    QVERIFY(!book.has(film.channelId, film.start));
    QVERIFY(!storage.getStringData(u"reminders"_s).contains(u"Film"_s));
    QVERIFY(storage.getStringData(u"reminders"_s).contains(u"Later"_s));
    book.setClock([&now] { return now; });
    QTest::qWait(50);
    QCOMPARE(due.count(), 1);
}

void ReminderBookTest::startedProgrammesAreDropped()
{
    TestRegistry env;
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    qint64 now = 1'800'000'000;
    ReminderBook book(storage);
    book.setClock([&now] { return now; });
    QVERIFY(book.toggle({u"c1"_s, u"1. One"_s, u"Film"_s, now + 3600, now + 7200}));
    QSignalSpy due(&book, &ReminderBook::due);
    // The computer slept through the start: the reminder goes unheard.
    now += 4000;
    book.setClock([&now] { return now; });
    QTRY_VERIFY(book.reminders().isEmpty());
    QCOMPARE(due.count(), 0);
    // And one already past in the box is dropped when read.
    storage.saveStringData(u"reminders"_s,
                           u"[{\"channel\":\"c1\",\"name\":\"1\",\"title\":\"Old\",\"start\":100,\"stop\":200}]"_s);
    book.reload();
    QVERIFY(book.reminders().isEmpty());
    QCOMPARE(storage.getStringData(u"reminders"_s), u"[]"_s);
}

QTEST_GUILESS_MAIN(ReminderBookTest)
#include "tst_reminder_book.moc"
