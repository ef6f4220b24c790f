// Desktop notifications against a notification service of our own on a private D-Bus bus: the
// call's arguments, the body escaped for a service that draws markup, the action coming back for
// our notification only, a service the bus starts on demand, and nothing at all when no service
// runs or can be started.
#include "platform/desktop/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The name and object path used by every D-Bus call here; emitAction also uses the name as the
// signal's interface.
constexpr auto service = "org.freedesktop.Notifications";
constexpr auto path = "/org/freedesktop/Notifications";

// The service's side: records each Notify and answers with a new id.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry per Notify, in argument order without the hints: 0 app name, 1 replaces id, 2
    // icon, 3 summary, 4 body, 5 actions, 6 timeout. The tests read summary, body and actions by
    // these indices.
    QList<QVariantList> calls;
    // The last id handed out; Notify increments before returning, so the first notification gets
    // 42, and after a call next equals that call's id.
    uint next{41};
    // Without body-markup in this list the notifier sends the body as it is; tests replace or
    // extend the list to choose a case.
    QStringList capabilities{u"actions"_s, u"body"_s};

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int timeout)
    {
        calls << QVariantList{appName, replacesId, icon, summary, body, actions, timeout};
        return ++next;
    }
};

// A FakeNotifications served as the notification service on the named connection while this
// lives.
struct ServedNotifications
{
    // Uses a named connection that is already open. registered is true only if both the object and
    // the service name were taken, and tests check it before relying on the fake.
    explicit ServedNotifications(const QString &connection) : bus(connection)
    {
        registered = bus.registerObject(QString::fromLatin1(path), &fake, QDBusConnection::ExportAllSlots) &&
                     bus.registerService(QString::fromLatin1(service));
    }
    // Gives up the name and the object, so the next test starts on a bus with no notification
    // service.
    ~ServedNotifications()
    {
        bus.unregisterService(QString::fromLatin1(service));
        bus.unregisterObject(QString::fromLatin1(path));
    }

    FakeNotifications fake;
    QDBusConnection bus;
    bool registered{false};
};

// Set in the environment of the bus that starts the service on demand: the file the started
// service writes each notification's body to.
constexpr auto startedServiceLog = "QEV_STARTED_NOTIFICATIONS_LOG";

// This program, started by that bus: registers the service and writes what it is told until the
// bus goes away.
int serveNotifications()
{
    // DBUS_STARTER_ADDRESS points at the bus that started this process, so the service registers
    // there. The connection is named "bus" so the timer can look it up again.
    QDBusConnection bus =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_STARTER_ADDRESS"), u"bus"_s);
    FakeNotifications fake;
    // Advertising body-markup makes the notifier escape the body, which startsAServiceOnDemand
    // then finds in the log.
    fake.capabilities << u"body-markup"_s;
    if (!bus.registerObject(QString::fromLatin1(path), &fake, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QString::fromLatin1(service)))
        return 1;
    QFile log(qEnvironmentVariable(startedServiceLog));
    // Unbuffered append puts each body on disk at once, where the test polls the file.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return 1;
    QTimer watch;
    // Every 50 ms this writes out and forgets each recorded body, one per line, and quits once the
    // connection to the starting bus drops, which happens when the test kills that bus.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (const QVariantList &call : std::as_const(fake.calls))
            log.write(call.at(4).toString().toUtf8() + '\n');
        fake.calls.clear();
        if (!QDBusConnection(u"bus"_s).isConnected())
            QCoreApplication::quit();
    });
    watch.start(50);
    return QCoreApplication::exec();
}

} // namespace

class DesktopNotifierTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void notifiesAndHearsItsAction();
    void escapesTheBodyForMarkup_data();
    void escapesTheBodyForMarkup();
    void startsAServiceOnDemand();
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
    // --print-address=1 writes the bus address to standard output, where it is read as the first
    // line; --nofork keeps the daemon as the child that this QProcess controls.
    m_daemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_daemon.canReadLine(), 10000);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // Two named connections on the same private bus: "service" plays the notification server and
    // "player" is the one the notifier uses, so every call between them goes through the bus.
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
    // Sent from the service connection with the notifications path and interface, the way a server
    // reports a clicked button; the arguments are the notification id and the action key.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(service),
                                                     u"ActionInvoked"_s);
    signal << id << key;
    QVERIFY(QDBusConnection(u"service"_s).send(signal));
}

void DesktopNotifierTest::notifiesAndHearsItsAction()
{
    ServedNotifications served(u"service"_s);
    QVERIFY(served.registered);
    FakeNotifications &fake = served.fake;

    DesktopNotifier notifier(u"player"_s);
    // QTRY because the notifier may find the service only after construction.
    QTRY_VERIFY(notifier.available());
    QSignalSpy actions(&notifier, &DesktopNotifier::actionInvoked);
    notifier.notify(u"Film"_s, u"Film starts at 20:00 on 1. One"_s, u"Watch"_s, u"c1"_s);
    QTRY_COMPARE(fake.calls.size(), 1);
    const QVariantList call = fake.calls.first();
    QCOMPARE(call.at(3).toString(), u"Film"_s);
    QCOMPARE(call.at(4).toString(), u"Film starts at 20:00 on 1. One"_s);
    // Actions are sent as key and label pairs: the key "open" and the label passed to notify.
    QCOMPARE(call.at(5).toStringList(), (QStringList{u"open"_s, u"Watch"_s}));
    // The id the fake returned for this call, so signals carrying it count as ours.
    const uint id = fake.next;

    // Another program's notification and an unknown action key are not ours.
    emitAction(id + 100, u"open"_s);
    emitAction(id, u"snooze"_s);
    // Ours, by its button: told once with the tag it was given.
    emitAction(id, u"open"_s);
    QTRY_COMPARE(actions.count(), 1);
    QCOMPARE(actions.first().first().toString(), u"c1"_s);
    // Repeating the click after it was handled must not emit again; the wait gives a wrong second
    // emission time to arrive.
    emitAction(id, u"open"_s);
    QTest::qWait(100);
    QCOMPARE(actions.count(), 1);
}

void DesktopNotifierTest::escapesTheBodyForMarkup_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    // Tags, quotes and an ampersand: a service that draws markup would render the link and the
    // image, so it must receive the escaped form.
    const QString title = u"<a href=\"http://127.0.0.1:1/\">Tom & Jerry</a><img src=\"file:///x.png\"/>"_s;
    const QString escaped =
        u"&lt;a href=&quot;http://127.0.0.1:1/&quot;&gt;Tom &amp; Jerry&lt;/a&gt;&lt;img src=&quot;file:///x.png&quot;/&gt;"_s;
    QTest::addRow("markup drawn") << QStringList{u"body"_s, u"body-markup"_s} << title << escaped;
    // When body-markup is not among the capabilities, the body passes through unchanged.
    QTest::addRow("plain text") << QStringList{u"body"_s} << title << title;
    QTest::addRow("nothing to escape")
        << QStringList{u"body-markup"_s} << u"News at 20:00"_s << u"News at 20:00"_s;
}

void DesktopNotifierTest::escapesTheBodyForMarkup()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    ServedNotifications served(u"service"_s);
    QVERIFY(served.registered);
    FakeNotifications &fake = served.fake;
    // Set before the notifier exists, so whenever it asks for capabilities it gets these.
    fake.capabilities = capabilities;

    DesktopNotifier notifier(u"player"_s);
    QTRY_VERIFY(notifier.available());
    notifier.notify(u"<b>Film</b>"_s, body, u"Watch"_s, u"c1"_s);
    QTRY_COMPARE(fake.calls.size(), 1);
    QCOMPARE(fake.calls.first().at(4).toString(), expected);
    // The summary is never markup.
    QCOMPARE(fake.calls.first().at(3).toString(), u"<b>Film</b>"_s);
}

// A bus of its own that knows how to start the service (this program, see serveNotifications)
// and has not started it: the first notification starts it and is shown.
void DesktopNotifierTest::startsAServiceOnDemand()
{
    // There is no check for an empty result here: a QSKIP in initTestCase has already skipped
    // every test when dbus-daemon is missing.
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(u"services"_s));
    QFile serviceFile(dir.filePath(u"services/org.freedesktop.Notifications.service"_s));
    QVERIFY(serviceFile.open(QIODevice::WriteOnly));
    // The activation file makes the bus run this same test binary when the name is called; main
    // finds startedServiceLog in that copy's environment and serves instead of testing.
    serviceFile.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" +
                      QCoreApplication::applicationFilePath().toUtf8() + "\n");
    serviceFile.close();
    QFile config(dir.filePath(u"bus.conf"_s));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // A minimal session bus that listens in the temporary directory, looks for activation files in
    // its services folder, and has a policy that lets any peer send to any destination and own any
    // name.
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=" +
                 dir.path().toUtf8() + "</listen><servicedir>" + dir.filePath(u"services"_s).toUtf8() +
                 "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    const QString log = dir.filePath(u"shown.log"_s);

    QProcess bus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The bus is launched with this variable set; the started copy reads it both to choose its
    // role in main and to find the log.
    env.insert(QString::fromLatin1(startedServiceLog), log);
    bus.setProcessEnvironment(env);
    bus.start(daemon, {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
    QVERIFY(bus.waitForStarted());
    // Runs on every exit from the test, including failed checks, so neither the daemon nor the
    // named connection outlives it.
    const auto stopBus = qScopeGuard([&bus] {
        QDBusConnection::disconnectFromBus(u"on demand"_s);
        bus.kill();
        bus.waitForFinished();
    });
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 10000);
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QVERIFY(QDBusConnection::connectToBus(address, u"on demand"_s).isConnected());

    DesktopNotifier notifier(u"on demand"_s);
    // Nothing owns the name yet, it can only be started, so the notifier reports unavailable and
    // must still send.
    QVERIFY(!notifier.available());
    notifier.notify(u"Film"_s, u"Film <i>starts</i>"_s, u"Watch"_s, u"c1"_s);
    const auto shown = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // Starting the service and its 50 ms flush can take time, hence 20 seconds. The body arrives
    // escaped because the started service advertises body-markup.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), u"Film &lt;i&gt;starts&lt;/i&gt;\n"_s, 20000);
    // Once the started service has answered, the notifier counts it as available.
    QVERIFY(notifier.available());
}

void DesktopNotifierTest::nothingWithoutAService()
{
    // Every ServedNotifications is gone by now, so the player connection has no notification
    // service.
    DesktopNotifier notifier(u"player"_s);
    QVERIFY(!notifier.available());
    notifier.notify(u"Film"_s, u"body"_s, u"Watch"_s, u"c1"_s); // no call, no failure
    // A connection name that was never opened also leaves the notifier unavailable.
    DesktopNotifier unconnected(u"no such connection"_s);
    QVERIFY(!unconnected.available());
}

// A hand-written main instead of a QtTest main macro, because the same binary also acts as the
// notification service that the on-demand bus starts.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only the copy started by the on-demand bus has this variable set.
    if (qEnvironmentVariableIsSet(startedServiceLog))
        return serveNotifications();
    DesktopNotifierTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_desktop_notifier.moc"
