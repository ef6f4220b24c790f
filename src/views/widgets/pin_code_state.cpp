/*
 * Checks a typed PIN against the lock code through the parental lock's tryPin and turns each
 * refusal into the prompt's error line: a plain wrong-PIN text, or the lock's wait message once a
 * wait is running.
 */
#include "widgets/pin_code_state.h"

#include "app/app_context.h"
#include "repositories/util/parental_lock.h"
#include "shared/config/registry.h"

PinCodeState::PinCodeState(QObject *parent) : PinCodeState(AppContext::registry().get<ParentalLock>(), parent)
{}

PinCodeState::PinCodeState(ParentalLock &lock, QObject *parent) : QObject(parent), m_lock(lock) {}

void PinCodeState::setLockCode(const QString &code)
{
    if (code == m_lockCode)
        return;
    m_lockCode = code;
    emit lockCodeChanged();
}

bool PinCodeState::check(const QString &pin)
{
    QString error;
    switch (m_lock.tryPin(pin, m_lockCode)) {
    case ParentalLock::Answer::Accepted:
        return true;
    case ParentalLock::Answer::Wrong:
        // The fifth wrong PIN in a row starts the wait at once; say so now.
        error = m_lock.waitLeft() > 0 ? m_lock.waitMessage() : QStringLiteral("Please Introduce Correct PIN");
        break;
    case ParentalLock::Answer::Waiting:
        error = m_lock.waitMessage();
        break;
    }
    // failedChanged fires only when the error text changes, so identical repeated failures stay
    // quiet; an accepted PIN returns above and leaves the last error in place.
    if (error != m_error) {
        m_error = error;
        emit failedChanged();
    }
    return false;
}
