/*
 * Keeps the current playlist's scheduled recordings in memory sorted by start, stores them as a
 * compact JSON list in the storage's playlist box, and steers one single-shot timer toward the
 * next moment something must change. reload replaces the list from storage and toggle adds or
 * removes one programme; both save and re-arm the timer. When the timer runs fire, it moves
 * entries into m_running once their margin-widened start arrives and erases them once their
 * margin-widened end passes. m_running holds copies of entries and is matched by full equality.
 * Listeners learn of each change only through began, ended and changed.
 */
#include "repositories/recording/recording_schedule.h"

#include "repositories/storage/storage_repository.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

bool byStart(const ScheduledRecording &a, const ScheduledRecording &b)
{
    // A strict order on start alone, shared by the sort in reload and the upper_bound in toggle.
    return a.start < b.start;
}

} // namespace

RecordingSchedule::RecordingSchedule(StorageRepository &storage, QObject *parent)
    : QObject(parent), m_storage(storage), m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RecordingSchedule::fire);
}

void RecordingSchedule::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    schedule();
}

qint64 RecordingSchedule::now() const
{
    return m_clock();
}

void RecordingSchedule::reload()
{
    // Without a playlist box the text is empty and the parsed array is empty, so the schedule
    // clears and every running recording is ended.
    const QString text =
        m_storage.playlistBox() ? m_storage.getStringData(QString::fromLatin1(storageKey)) : QString();
    const qint64 at = now();
    QList<ScheduledRecording> read;
    bool dropped = false;
    for (const QJsonValue &value : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject object = value.toObject();
        const ScheduledRecording recording{
            object.value("channel"_L1).toString(), object.value("name"_L1).toString(),
            object.value("title"_L1).toString(), qint64(object.value("start"_L1).toDouble()),
            qint64(object.value("stop"_L1).toDouble())};
        // This is checked against m_running before m_entries is replaced. Example: start 900, stop
        // 1000, now 1060; recordUntil is 1120, so the entry is kept only while it is running.
        const bool underWay = isRunning(recording.channelId, recording.start);
        // An ended programme is dropped, unless it records now (its margin after the stop).
        if (recording.channelId.isEmpty() || recording.stop <= recording.start ||
            recording.recordUntil() <= at || (recording.stop <= at && !underWay)) {
            dropped = true;
            continue;
        }
        read << recording;
    }
    std::sort(read.begin(), read.end(), byStart);
    m_entries = read;

    QList<ScheduledRecording> gone;
    for (auto it = m_running.begin(); it != m_running.end();) {
        // Equality compares all five fields, so a running entry whose stored title or name changed
        // counts as gone and is ended.
        if (m_entries.contains(*it)) {
            ++it;
        } else {
            gone << *it;
            it = m_running.erase(it);
        }
    }
    // Writes the pruned list back only when something was dropped.
    if (dropped)
        save();
    schedule();
    emit changed();
    // ended is emitted only after the timer and the list are updated.
    for (const ScheduledRecording &recording : std::as_const(gone))
        emit ended(recording);
}

bool RecordingSchedule::has(const QString &channelId, qint64 start) const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [&](const ScheduledRecording &kept) { return kept.sameProgramme(channelId, start); });
}

bool RecordingSchedule::isRunning(const QString &channelId, qint64 start) const
{
    return std::any_of(m_running.cbegin(), m_running.cend(),
                       [&](const ScheduledRecording &kept) { return kept.sameProgramme(channelId, start); });
}

RecordingSchedule::Toggle RecordingSchedule::toggle(const ScheduledRecording &recording)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const ScheduledRecording &kept) {
        return kept.sameProgramme(recording.channelId, recording.start);
    });
    if (found != m_entries.end()) {
        const ScheduledRecording removed = *found;
        m_entries.erase(found);
        // removeAll matches by full equality against the entry actually found, not the argument.
        const bool wasRunning = m_running.removeAll(removed) > 0;
        save();
        schedule();
        emit changed();
        if (wasRunning)
            emit ended(removed);
        return Toggle::removed;
    }
    // The check is against the programme's stop, not recordUntil, so a programme in its trailing
    // margin is refused.
    if (recording.channelId.isEmpty() || recording.stop <= recording.start || recording.stop <= now())
        return Toggle::refused;
    // upper_bound keeps m_entries sorted, putting the new one after any with the same start.
    m_entries.insert(std::upper_bound(m_entries.begin(), m_entries.end(), recording, byStart), recording);
    save();
    // One whose time has come begins on the timer's next turn.
    schedule();
    emit changed();
    return Toggle::added;
}

void RecordingSchedule::save()
{
    // Without a box, changes stay in memory only.
    if (!m_storage.playlistBox())
        return;
    QJsonArray list;
    for (const ScheduledRecording &recording : std::as_const(m_entries)) {
        list.append(QJsonObject{{"channel"_L1, recording.channelId},
                                {"name"_L1, recording.channelName},
                                {"title"_L1, recording.title},
                                {"start"_L1, double(recording.start)},
                                {"stop"_L1, double(recording.stop)}});
    }
    m_storage.saveStringData(QString::fromLatin1(storageKey),
                             QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

void RecordingSchedule::schedule()
{
    m_timer.stop();
    if (m_entries.isEmpty())
        return;
    qint64 next = std::numeric_limits<qint64>::max();
    // The next edge is the end for a running entry and the start otherwise. Example: start 1000,
    // stop 2000 gives 880 if waiting, 2120 if running.
    for (const ScheduledRecording &recording : std::as_const(m_entries))
        next =
            std::min(next, m_running.contains(recording) ? recording.recordUntil() : recording.recordFrom());
    // Armed for at most an hour at a time: a suspended computer's clock moves on.
    m_timer.start(int(std::clamp<qint64>(next - now(), 0, 3600) * 1000));
}

void RecordingSchedule::fire()
{
    const qint64 at = now();
    QList<ScheduledRecording> begun;
    QList<ScheduledRecording> finished;
    bool dropped = false;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool running = m_running.contains(*it);
        if (it->recordUntil() <= at) {
            // One the computer slept through from start to end goes unrecorded.
            if (running) {
                m_running.removeAll(*it);
                finished << *it;
            }
            it = m_entries.erase(it);
            dropped = true;
            continue;
        }
        // An entry erased above never reaches here, so one pass cannot both begin and end it.
        if (!running && it->recordFrom() <= at) {
            m_running << *it;
            begun << *it;
        }
        ++it;
    }
    if (dropped)
        save();
    // changed is not emitted when only the clock moved.
    if (dropped || !begun.isEmpty())
        emit changed();
    // The timer is re-armed before the signals, so a listener that calls toggle sees current
    // state.
    schedule();
    // What ends first, so that its stream is free for what begins.
    for (const ScheduledRecording &recording : std::as_const(finished))
        emit ended(recording);
    for (const ScheduledRecording &recording : std::as_const(begun))
        emit began(recording);
}
