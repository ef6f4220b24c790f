/*
 * Turns one on/off request into either a D-Bus Inhibit call, whose cookie is kept for UnInhibit,
 * or a detached xdg-screensaver suspend for a window, whose id is kept for resume. m_method
 * records which path inhibit took; release undoes only that path, then resets all three fields.
 */
#include "platform/mpv/screen_saver_inhibitor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#ifdef QEV_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#endif

namespace {

#ifdef QEV_HAVE_DBUS
constexpr auto service = "org.freedesktop.ScreenSaver";
constexpr auto path = "/org/freedesktop/ScreenSaver";

// Checked on every inhibit, so a missing service falls through to xdg-screensaver.
bool screenSaverServiceRuns()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(service));
}
#endif

// Needs DISPLAY set and the executable on PATH.
bool xdgScreensaverExists()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") &&
           !QStandardPaths::findExecutable(QStringLiteral("xdg-screensaver")).isEmpty();
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject *parent) : QObject(parent) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    setActive(false);
}

void ScreenSaverInhibitor::setActive(bool active, quintptr windowId)
{
    // Repeated requests for the same state do nothing, so inhibit and release alternate.
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        inhibit(windowId);
    else
        release();
}

void ScreenSaverInhibitor::inhibit(quintptr windowId)
{
#ifdef QEV_HAVE_DBUS
    if (screenSaverServiceRuns()) {
        QDBusInterface screenSaver(QString::fromLatin1(service), QString::fromLatin1(path),
                                   QString::fromLatin1(service));
        const QDBusReply<quint32> reply = screenSaver.call(
            QStringLiteral("Inhibit"), QCoreApplication::applicationName(), QStringLiteral("Playing video"));
        // An invalid reply falls through to the xdg-screensaver path.
        if (reply.isValid()) {
            m_cookie = reply.value();
            m_method = QStringLiteral("dbus");
            return;
        }
    }
#endif
    // Without a window id this path is skipped and the method becomes "none".
    if (windowId != 0 && xdgScreensaverExists()) {
        m_windowId = windowId;
        QProcess::startDetached(QStringLiteral("xdg-screensaver"),
                                {QStringLiteral("suspend"), QStringLiteral("0x%1").arg(windowId, 0, 16)});
        m_method = QStringLiteral("xdg-screensaver");
        return;
    }
    m_method = QStringLiteral("none");
}

void ScreenSaverInhibitor::release()
{
#ifdef QEV_HAVE_DBUS
    if (m_method == QLatin1String("dbus")) {
        QDBusInterface screenSaver(QString::fromLatin1(service), QString::fromLatin1(path),
                                   QString::fromLatin1(service));
        // NoBlock sends UnInhibit without waiting for a reply, also when called from the
        // destructor.
        screenSaver.call(QDBus::NoBlock, QStringLiteral("UnInhibit"), m_cookie);
    }
#endif
    if (m_method == QLatin1String("xdg-screensaver"))
        QProcess::startDetached(QStringLiteral("xdg-screensaver"),
                                {QStringLiteral("resume"), QStringLiteral("0x%1").arg(m_windowId, 0, 16)});
    // Cleared so a later release finds nothing to undo.
    m_method = QStringLiteral("none");
    m_cookie = 0;
    m_windowId = 0;
}
