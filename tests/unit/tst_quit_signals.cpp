// The signals that end a session reach the Qt thread as a call, once; a second one finds the
// handlers from before in place.
#include "platform/desktop/quit_signals.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// The handler a signal has now.
void (*handlerOf(int number))(int)
{
    struct sigaction current = {};
    sigaction(number, nullptr, &current);
    return current.sa_handler;
}

void ignore(int) {}

} // namespace

class QuitSignalsTest : public QObject
{
    Q_OBJECT
private slots:
    void reachesTheEventLoop_data()
    {
        QTest::addColumn<int>("number");
        QTest::addRow("SIGTERM") << SIGTERM;
        QTest::addRow("SIGINT") << SIGINT;
        QTest::addRow("SIGHUP") << SIGHUP;
    }
    void reachesTheEventLoop()
    {
        QFETCH(int, number);
        // What the handlers replace, and get back after the first signal: here a harmless one.
        for (int handled : QuitSignals::handled())
            std::signal(handled, ignore);
        const auto restore = qScopeGuard([] {
            for (int handled : QuitSignals::handled())
                std::signal(handled, SIG_DFL);
        });
        QuitSignals quit;
        QVERIFY(quit.isActive());
        QVERIFY(handlerOf(number) != ignore);
        QSignalSpy received(&quit, &QuitSignals::received);
        QVERIFY(::raise(number) == 0);
        // Nothing in the handler itself: it arrives through the event loop.
        QCOMPARE(received.count(), 0);
        QVERIFY(received.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toInt(), number);
        QVERIFY(handlerOf(number) == ignore);
        // A second signal goes to the handler from before.
        QVERIFY(::raise(number) == 0);
        QVERIFY(!received.wait(200));
    }

    // One set of handlers at a time; the destructor gives the signals back.
    void oneAtATime()
    {
        {
            QuitSignals first;
            QVERIFY(first.isActive());
            QuitSignals second;
            QVERIFY(!second.isActive());
            QVERIFY(handlerOf(SIGTERM) != SIG_DFL);
        }
        QVERIFY(handlerOf(SIGTERM) == SIG_DFL);
        QuitSignals again;
        QVERIFY(again.isActive());
    }
};

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "tst_quit_signals.moc"
