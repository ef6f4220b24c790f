#include "platform/desktop/desktop_notifier.h"

#ifdef QEV_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#endif

namespace {

constexpr auto service = "org.freedesktop.Notifications";
constexpr auto path = "/org/freedesktop/Notifications";
constexpr auto actionKey = "open";

} // namespace

#ifdef QEV_HAVE_DBUS
namespace {

QDBusConnection busOf(const QString &name)
{
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

} // namespace
#endif

DesktopNotifier::DesktopNotifier(const QString &connectionName, QObject *parent)
    : QObject(parent), m_connection(connectionName)
{
#ifdef QEV_HAVE_DBUS
    QDBusConnection bus = busOf(m_connection);
    if (bus.isConnected()) {
        const QString name = QString::fromLatin1(service);
        m_listening = bus.connect(name, QString::fromLatin1(path), name, QStringLiteral("ActionInvoked"),
                                  this, SLOT(onActionInvoked(uint, QString))) &&
                      bus.connect(name, QString::fromLatin1(path), name, QStringLiteral("NotificationClosed"),
                                  this, SLOT(onClosed(uint, uint)));
    }
#endif
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::available() const
{
#ifdef QEV_HAVE_DBUS
    QDBusConnection bus = busOf(m_connection);
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(service));
#else
    return false;
#endif
}

void DesktopNotifier::notify(const QString &summary, const QString &body, const QString &actionText,
                             const QString &tag)
{
#ifdef QEV_HAVE_DBUS
    QDBusConnection bus = busOf(m_connection);
    if (!bus.isConnected())
        return;
    // Called whether or not the service is on the bus yet: a service started on demand starts
    // with the first call. The capabilities come first, as a body is markup to a service that
    // draws it: titles from a guide must not become links or images there.
    const QString name = QString::fromLatin1(service);
    const QDBusMessage ask = QDBusMessage::createMethodCall(name, QString::fromLatin1(path), name,
                                                            QStringLiteral("GetCapabilities"));
    auto *asking = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(asking, &QDBusPendingCallWatcher::finished, this,
            [this, summary, body, actionText, tag](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *finished;
                // A service that does not say is taken to draw markup, which escaped text is safe in.
                const bool markup =
                    capabilities.isError() || capabilities.value().contains(QLatin1String("body-markup"));
                send(summary, markup ? body.toHtmlEscaped() : body, actionText, tag);
            });
#else
    Q_UNUSED(summary)
    Q_UNUSED(body)
    Q_UNUSED(actionText)
    Q_UNUSED(tag)
#endif
}

void DesktopNotifier::send(const QString &summary, const QString &body, const QString &actionText,
                           const QString &tag)
{
#ifdef QEV_HAVE_DBUS
    const QString name = QString::fromLatin1(service);
    QDBusMessage call =
        QDBusMessage::createMethodCall(name, QString::fromLatin1(path), name, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // service's own).
    call << QStringLiteral("QEV Player") << uint(0) << QStringLiteral("qev-player") << summary << body
         << QStringList{QString::fromLatin1(actionKey), actionText} << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(busOf(m_connection).asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, tag](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                if (!reply.isError())
                    m_tags.insert(reply.value(), tag);
                finished->deleteLater();
            });
#else
    Q_UNUSED(summary)
    Q_UNUSED(body)
    Q_UNUSED(actionText)
    Q_UNUSED(tag)
#endif
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // The service tells every client of every action: only ours count.
    const auto found = m_tags.constFind(id);
    if (found == m_tags.cend() || (action != QLatin1String(actionKey) && action != QLatin1String("default")))
        return;
    const QString tag = *found;
    m_tags.remove(id);
    emit actionInvoked(tag);
}

void DesktopNotifier::onClosed(uint id, uint)
{
    m_tags.remove(id);
}
