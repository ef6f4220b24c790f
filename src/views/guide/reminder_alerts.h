#pragma once

#include "platform/desktop/desktop_notifier.h"

#include <QObject>

class Registry;
class ReminderBook;
struct Reminder;

// Tells the reminders as they come due: a notice with "Watch" in the window, and a desktop
// notification whose action does the same, when the desktop has a notification service.
// "Watch" plays the channel in the channel player.
class ReminderAlerts : public QObject
{
    Q_OBJECT
public:
    explicit ReminderAlerts(Registry &registry, const QString &busConnection = {}, QObject *parent = nullptr);

    // Plays the channel with this id (the action of both notices).
    void watch(const QString &channelId);

private:
    void tell(const Reminder &reminder);

    Registry &m_registry;
    DesktopNotifier m_notifier;
};
