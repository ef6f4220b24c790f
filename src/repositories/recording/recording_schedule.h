#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class StorageRepository;

// A programme the user wants recorded. Times are seconds since 1970.
struct ScheduledRecording
{
    // Programme times in guides are rounded and broadcasts drift: the recording starts this long
    // before the start and ends this long after the stop.
    static constexpr int marginSeconds = 120;

    QString channelId;
    QString channelName;
    QString title;
    qint64 start{0};
    qint64 stop{0};

    qint64 recordFrom() const { return start - marginSeconds; }
    qint64 recordUntil() const { return stop + marginSeconds; }
    bool sameProgramme(const QString &otherChannel, qint64 otherStart) const
    {
        return start == otherStart && channelId == otherChannel;
    }
    friend bool operator==(const ScheduledRecording &, const ScheduledRecording &) = default;
};

// The recordings scheduled for the playlist loaded. Kept in the playlist's box under
// "scheduled_recordings" (a JSON list) and read again when another playlist's catalogue loads;
// one whose programme has ended is dropped when read. Its timer tells when a recording is to
// begin (began) and when it is to end (ended); what records is up to whoever listens, and only
// while the program runs.
class RecordingSchedule : public QObject
{
    Q_OBJECT
public:
    static constexpr auto storageKey = "scheduled_recordings";
    enum class Toggle { added, removed, refused };

    explicit RecordingSchedule(StorageRepository &storage, QObject *parent = nullptr);

    // Tests set the time; the timer is set again from it.
    void setClock(std::function<qint64()> clock);

    // Reads the current playlist's schedule (dropping ended programmes) and sets the timer. A
    // recording under way that the new list still holds goes on; any other is ended.
    void reload();
    // By start.
    const QList<ScheduledRecording> &entries() const { return m_entries; }
    bool has(const QString &channelId, qint64 start) const;
    // Its time has come and it has not ended.
    bool isRunning(const QString &channelId, qint64 start) const;
    // Schedules the programme, or takes it off the schedule when it is on it (ending it if it
    // records). A programme that has ended is refused; one on air is recorded from now.
    Toggle toggle(const ScheduledRecording &recording);

signals:
    void began(const ScheduledRecording &recording);
    // Its end has come, or it was taken off the schedule while it recorded.
    void ended(const ScheduledRecording &recording);
    void changed();

private:
    qint64 now() const;
    void save();
    void schedule();
    void fire();

    StorageRepository &m_storage;
    std::function<qint64()> m_clock;
    QList<ScheduledRecording> m_entries; // by start
    QList<ScheduledRecording> m_running; // begun, not ended
    QTimer m_timer;
};
