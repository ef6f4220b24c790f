// Desktop notifications against a notification service of our own on a private D-Bus bus: the
// call's arguments, the action coming back for our notification only, and nothing at all when
// no service runs.
#include "platform/desktop/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr auto service = "org.freedesktop.Notifications";
constexpr auto path = "/org/freedesktop/Notifications";

// The service's side: records each Notify and answers with a new id.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<QVariantList> calls;
    uint next{41};

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int timeout)
    {
        calls << QVariantList{appName, replacesId, icon, summary, body, actions, timeout};
        return ++next;
    }
};

} // namespace

class DesktopNotifierTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void notifiesAndHearsItsAction();
    void nothingWithoutAService();

private:
    void emitAction(uint id, const QString &key);

    QProcess m_daemon;
    QString m_address;
};

void DesktopNotifierTest::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    m_daemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 10000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    QVERIFY(QDBusConnection::connectToBus(m_address, u"service"_s).isConnected());
    QVERIFY(QDBusConnection::connectToBus(m_address, u"player"_s).isConnected());
}

void DesktopNotifierTest::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(u"service"_s);
    QDBusConnection::disconnectFromBus(u"player"_s);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

void DesktopNotifierTest::emitAction(uint id, const QString &key)
{
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(service),
                                                     u"ActionInvoked"_s);
    signal << id << key;
    QVERIFY(QDBusConnection(u"service"_s).send(signal));
}

void DesktopNotifierTest::notifiesAndHearsItsAction()
{
    FakeNotifications fake;
    QDBusConnection bus(u"service"_s);
    QVERIFY(bus.registerObject(QString::fromLatin1(path), &fake, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QString::fromLatin1(service)));
    const auto unregister = qScopeGuard([&bus] {
        bus.unregisterService(QString::fromLatin1(service));
        bus.unregisterObject(QString::fromLatin1(path));
    });

    DesktopNotifier notifier(u"player"_s);
    QTRY_VERIFY(notifier.available());
    QSignalSpy actions(&notifier, &DesktopNotifier::actionInvoked);
    notifier.notify(u"Film"_s, u"Film starts at 20:00 on 1. One"_s, u"Watch"_s, u"c1"_s);
    QTRY_COMPARE(fake.calls.size(), 1);
    const QVariantList call = fake.calls.first();
    QCOMPARE(call.at(3).toString(), u"Film"_s);
    QCOMPARE(call.at(4).toString(), u"Film starts at 20:00 on 1. One"_s);
    QCOMPARE(call.at(5).toStringList(), (QStringList{u"open"_s, u"Watch"_s}));
    const uint id = fake.next;

    // Another program's notification and an unknown action key are not ours.
    emitAction(id + 100, u"open"_s);
    emitAction(id, u"snooze"_s);
    // Ours, by its button: told once with the tag it was given.
    emitAction(id, u"open"_s);
    QTRY_COMPARE(actions.count(), 1);
    QCOMPARE(actions.first().first().toString(), u"c1"_s);
    emitAction(id, u"open"_s);
    QTest::qWait(100);
    QCOMPARE(actions.count(), 1);
}

void DesktopNotifierTest::nothingWithoutAService()
{
    DesktopNotifier notifier(u"player"_s);
    QVERIFY(!notifier.available());
    notifier.notify(u"Film"_s, u"body"_s, u"Watch"_s, u"c1"_s); // no call, no failure
    DesktopNotifier unconnected(u"no such connection"_s);
    QVERIFY(!unconnected.available());
}

QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "tst_desktop_notifier.moc"
