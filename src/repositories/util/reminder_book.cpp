/*
 * Keeps the loaded playlist's future reminders in a list sorted by start, mirrors it as compact
 * JSON in the playlist box, and drives one single-shot timer toward the earliest. reload rebuilds
 * the list from storage and toggle adds or removes one entry; both then save, reschedule and emit
 * changed. fire removes every reminder whose lead time has come and emits due only for those whose
 * programme has not yet begun. Every time comparison goes through the replaceable clock.
 */
#include "repositories/util/reminder_book.h"

#include "repositories/storage/storage_repository.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

using namespace Qt::StringLiterals;

ReminderBook::ReminderBook(StorageRepository &storage, QObject *parent)
    : QObject(parent), m_storage(storage), m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // Single-shot, because every firing ends in schedule, which re-arms the timer for whichever
    // reminder is then first.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReminderBook::fire);
}

void ReminderBook::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    // Rescheduling at once makes the timer follow the new clock: with the clock at 1000 and a
    // first start at 1200, the wait becomes 1200 - 60 - 1000 = 140 seconds.
    schedule();
}

qint64 ReminderBook::now() const
{
    return m_clock();
}

void ReminderBook::reload()
{
    m_reminders.clear();
    // Without a playlist box the text is empty, the parse yields an empty array and the list stays
    // empty.
    const QString text =
        m_storage.playlistBox() ? m_storage.getStringData(QString::fromLatin1(storageKey)) : QString();
    const qint64 at = now();
    bool dropped = false;
    for (const QJsonValue &value : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonObject object = value.toObject();
        // A missing start reads as 0, so such an entry is dropped below as already begun.
        Reminder reminder{object.value("channel"_L1).toString(), object.value("name"_L1).toString(),
                          object.value("title"_L1).toString(),
                          qint64(object.value("start"_L1).toDouble()), qint64(object.value("stop"_L1).toDouble())};
        // Entries with no channel, or whose programme has begun, are left out; dropped makes the
        // trimmed list be written back.
        if (reminder.channelId.isEmpty() || reminder.start <= at) {
            dropped = true;
            continue;
        }
        m_reminders << reminder;
    }
    // The stored order is not relied on: sorting keeps the first element the earliest, which is
    // the one schedule and fire look at.
    std::sort(m_reminders.begin(), m_reminders.end(),
              [](const Reminder &a, const Reminder &b) { return a.start < b.start; });
    if (dropped)
        save();
    schedule();
    emit changed();
}

bool ReminderBook::has(const QString &channelId, qint64 start) const
{
    return std::any_of(m_reminders.cbegin(), m_reminders.cend(), [&](const Reminder &reminder) {
        return reminder.start == start && reminder.channelId == channelId;
    });
}

bool ReminderBook::toggle(const Reminder &reminder)
{
    // A reminder is matched by channel and start only, so toggling again with a different name,
    // title or stop still removes it.
    const auto found = std::find_if(m_reminders.begin(), m_reminders.end(), [&](const Reminder &kept) {
        return kept.start == reminder.start && kept.channelId == reminder.channelId;
    });
    bool set = false;
    if (found != m_reminders.end()) {
        m_reminders.erase(found);
    } else {
        // A refused reminder returns before save and changed, so nothing is written or emitted.
        if (reminder.start <= now() || reminder.channelId.isEmpty())
            return false;
        // upper_bound puts a new reminder after any with the same start, so the list stays sorted
        // without a full sort.
        const auto at = std::upper_bound(m_reminders.begin(), m_reminders.end(), reminder.start,
                                         [](qint64 start, const Reminder &kept) { return start < kept.start; });
        m_reminders.insert(at, reminder);
        set = true;
    }
    save();
    schedule();
    emit changed();
    return set;
}

void ReminderBook::save()
{
    // Without a playlist box nothing is written, but the in-memory list has still changed.
    if (!m_storage.playlistBox())
        return;
    QJsonArray list;
    for (const Reminder &reminder : std::as_const(m_reminders)) {
        list.append(QJsonObject{{"channel"_L1, reminder.channelId},
                                {"name"_L1, reminder.channelName},
                                {"title"_L1, reminder.title},
                                {"start"_L1, double(reminder.start)},
                                {"stop"_L1, double(reminder.stop)}});
    }
    m_storage.saveStringData(QString::fromLatin1(storageKey),
                             QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
}

void ReminderBook::schedule()
{
    m_timer.stop();
    if (m_reminders.isEmpty())
        return;
    // A start already inside the lead gives a negative wait, clamped to 0 so the timer fires at
    // once; a wait of 5000 is cut to 3600, and that early wake-up finds nothing due and simply
    // reschedules.
    const qint64 wait = m_reminders.first().start - leadSeconds - now();
    // The timer is armed for at most an hour at a time: a suspended computer's clock moves on.
    m_timer.start(int(std::clamp<qint64>(wait, 0, 3600) * 1000));
}

void ReminderBook::fire()
{
    const qint64 at = now();
    QList<Reminder> told;
    bool dropped = false;
    // Every reminder whose lead point has passed is removed, in start order, whether or not it is
    // told.
    while (!m_reminders.isEmpty() && m_reminders.first().start - leadSeconds <= at) {
        const Reminder reminder = m_reminders.takeFirst();
        // One whose programme has begun (the computer slept through it) is not told late.
        if (reminder.start > at)
            told << reminder;
        dropped = true;
    }
    // An early wake-up removes nothing, so nothing is saved and changed is not emitted.
    if (dropped) {
        save();
        emit changed();
    }
    // Rescheduling before emitting due means receivers already see the updated list and timer.
    schedule();
    for (const Reminder &reminder : std::as_const(told))
        emit due(reminder);
}
