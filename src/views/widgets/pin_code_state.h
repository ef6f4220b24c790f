#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The PIN prompt's check: exact text against the lock code read when the prompt opened.
class PinCodeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString lockCode READ lockCode WRITE setLockCode NOTIFY lockCodeChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)

public:
    explicit PinCodeState(QObject *parent = nullptr) : QObject(parent) {}

    QString lockCode() const { return m_lockCode; }
    void setLockCode(const QString &code)
    {
        if (code == m_lockCode)
            return;
        m_lockCode = code;
        emit lockCodeChanged();
    }
    bool failed() const { return m_failed; }

    // True when `pin` is the lock code, character for character; otherwise the prompt fails.
    Q_INVOKABLE bool check(const QString &pin)
    {
        if (!m_lockCode.isEmpty() && pin == m_lockCode)
            return true;
        if (!m_failed) {
            m_failed = true;
            emit failedChanged();
        }
        return false;
    }

signals:
    void lockCodeChanged();
    void failedChanged();

private:
    QString m_lockCode;
    bool m_failed{false};
};
