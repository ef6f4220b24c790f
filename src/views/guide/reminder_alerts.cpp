/*
 * Turns each reminder the book reports as due into a notice in the window and a desktop
 * notification. Both offer Watch, which plays the channel live through GuideActions.
 */
#include "guide/reminder_alerts.h"

#include "app/qml_app_shell.h"
#include "guide/guide_actions.h"
#include "repositories/util/reminder_book.h"
#include "shared/config/registry.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QWindow>

using namespace Qt::StringLiterals;

ReminderAlerts::ReminderAlerts(Registry &registry, const QString &busConnection, QObject *parent)
    : QObject(parent), m_registry(registry), m_notifier(busConnection)
{
    connect(&registry.get<ReminderBook>(), &ReminderBook::due, this, &ReminderAlerts::tell);
    connect(&m_notifier, &DesktopNotifier::actionInvoked, this, [this](const QString &channelId) {
        // The window comes forward for the channel the desktop's notice was about.
        const QWindowList windows = QGuiApplication::topLevelWindows();
        if (!windows.isEmpty()) {
            // The first top-level window is taken as the app's; with no window, the channel is
            // still played.
            windows.first()->show();
            windows.first()->raise();
            windows.first()->requestActivate();
        }
        watch(channelId);
    });
}

void ReminderAlerts::tell(const Reminder &reminder)
{
    // The start time is shown in local time.
    const QString time =
        QDateTime::fromSecsSinceEpoch(reminder.start).toString(u"HH:mm"_s);
    const QString message = u"%1 starts at %2 on %3"_s.arg(reminder.title, time, reminder.channelName);
    const QString channelId = reminder.channelId;
    // The window notice needs the app shell, but the desktop notification is sent either way.
    if (m_registry.isRegistered<QmlAppShell>())
        m_registry.get<QmlAppShell>().toasts()->enqueueAction(message, u"Watch"_s,
                                                              [this, channelId] { watch(channelId); });
    m_notifier.notify(reminder.title, message, u"Watch"_s, channelId);
}

void ReminderAlerts::watch(const QString &channelId)
{
    GuideActions::playLive(m_registry, channelId);
}
