#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class StorageRepository;

struct Reminder
{
    QString channelId;
    QString channelName;
    QString title;
    qint64 start{0};
    qint64 stop{0};
    friend bool operator==(const Reminder &, const Reminder &) = default;
};

// The reminders of the playlist loaded: programmes to come that the user wants to be told of a
// minute before they start. Kept in the playlist's box under "reminders" (a JSON list), read
// again when another playlist's catalogue loads; a reminder is told once and then dropped, and
// one whose programme has started is dropped unheard.
class ReminderBook : public QObject
{
    Q_OBJECT
public:
    static constexpr auto storageKey = "reminders";
    // How long before the start a reminder is told.
    static constexpr int leadSeconds = 60;

    explicit ReminderBook(StorageRepository &storage, QObject *parent = nullptr);

    // Tests set the time.
    void setClock(std::function<qint64()> clock);

    // Reads the current playlist's reminders (dropping past ones) and sets the timer.
    void reload();
    const QList<Reminder> &reminders() const { return m_reminders; }
    bool has(const QString &channelId, qint64 start) const;
    // Sets the reminder, or clears it when there is one for that channel and start; true when
    // it is now set. A programme that has started is refused (false).
    bool toggle(const Reminder &reminder);

signals:
    // A reminder's time has come (told once).
    void due(const Reminder &reminder);
    void changed();

private:
    qint64 now() const;
    void save();
    void schedule();
    void fire();

    StorageRepository &m_storage;
    std::function<qint64()> m_clock;
    QList<Reminder> m_reminders; // by start
    QTimer m_timer;
};
