#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class ParentalLock;

// The PIN prompt's check: exact text against the lock code read when the prompt opened, through
// the session's parental lock, which unlocks the session on a correct PIN and holds further
// tries for a while after five wrong ones in a row.
class PinCodeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lockCode READ lockCode WRITE setLockCode NOTIFY lockCodeChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    // The error line: empty while the prompt is clean.
    Q_PROPERTY(QString error READ error NOTIFY failedChanged)

public:
    // The lock of the interface's registry.
    explicit PinCodeState(QObject *parent = nullptr);
    explicit PinCodeState(ParentalLock &lock, QObject *parent = nullptr);

    QString lockCode() const { return m_lockCode; }
    void setLockCode(const QString &code);
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    // True when `pin` is the lock code, character for character, and no wait holds the try;
    // otherwise the prompt fails and says why.
    Q_INVOKABLE bool check(const QString &pin);

signals:
    void lockCodeChanged();
    void failedChanged();

private:
    ParentalLock &m_lock;
    QString m_lockCode;
    QString m_error;
};
