/*
 * Counts wrong PIN tries against a replaceable monotonic clock: after triesBeforeWait wrong ones
 * in a row, every try is refused until m_heldUntil passes. unlock and relock emit unlockedChanged
 * only when the state really changes, and both reset the count.
 */
#include "repositories/util/parental_lock.h"

#include <QElapsedTimer>

namespace {

qint64 monotonicMs()
{
    // Started on the first call and shared by every ParentalLock of the process.
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // Never 0, so that a hold ending at 0 is never running.
    return started.elapsed() + 1;
}

} // namespace

ParentalLock::ParentalLock(Registry &, QObject *parent) : ParentalLock(parent) {}

ParentalLock::ParentalLock(QObject *parent) : QObject(parent), m_now(monotonicMs) {}

qint64 ParentalLock::waitLeft() const
{
    // Example: held until 31001 and now 30500 gives 501 ms; after 31001 it gives 0.
    const qint64 left = m_heldUntil - m_now();
    return left > 0 ? left : 0;
}

QString ParentalLock::waitMessage() const
{
    return QStringLiteral("Too many wrong PINs. Try again in %1 s").arg(waitSecondsLeft());
}

void ParentalLock::unlock()
{
    m_wrongInARow = 0;
    if (m_unlocked)
        return;
    m_unlocked = true;
    emit unlockedChanged(true);
}

void ParentalLock::relock()
{
    m_wrongInARow = 0;
    m_heldUntil = 0;
    if (!m_unlocked)
        return;
    m_unlocked = false;
    emit unlockedChanged(false);
}

ParentalLock::Answer ParentalLock::tryPin(const QString &pin, const QString &lockCode)
{
    if (waitLeft() > 0)
        return Answer::Waiting;
    // An empty lock code accepts no PIN, not even an empty one.
    if (!lockCode.isEmpty() && pin == lockCode) {
        unlock();
        return Answer::Accepted;
    }
    // The fifth wrong try starts a 30 s hold and restarts the count, so five more wrong tries are
    // needed for the next hold.
    if (++m_wrongInARow >= triesBeforeWait) {
        m_wrongInARow = 0;
        m_heldUntil = m_now() + waitMs;
    }
    return Answer::Wrong;
}
