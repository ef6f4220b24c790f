#pragma once

#include <QObject>
#include <QString>

#include <functional>

class Registry;

// The parental lock of one run of the program. Items of adult categories stay out of every
// list until the PIN has been entered once; the session then stays unlocked until the program
// ends (nothing of it is stored). Five wrong PINs in a row hold every further try for 30
// seconds, so that the four digits cannot be walked through.
class ParentalLock : public QObject
{
    Q_OBJECT
public:
    enum class Answer { Accepted, Wrong, Waiting };

    static constexpr int triesBeforeWait = 5;
    static constexpr qint64 waitMs = 30000;

    explicit ParentalLock(Registry &registry, QObject *parent = nullptr);
    explicit ParentalLock(QObject *parent = nullptr);

    bool isUnlocked() const { return m_unlocked; }
    // Checks `pin` against `lockCode` as exact text. A correct PIN unlocks the session and
    // clears the count of wrong ones; while a wait runs the PIN is not looked at.
    Answer tryPin(const QString &pin, const QString &lockCode);
    // Opens the session without a try (a prompt that ended with the right PIN).
    void unlock();
    // Closes the session again, as at the start of the program (tests start each case so).
    void relock();
    // Milliseconds before the next try is looked at; 0 when none is held.
    qint64 waitLeft() const;
    // Whole seconds of waitLeft(), rounded up.
    int waitSecondsLeft() const { return int((waitLeft() + 999) / 1000); }
    // The text that tells about the wait.
    QString waitMessage() const;

    // The monotonic clock in milliseconds (tests set their own).
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

signals:
    void unlockedChanged(bool unlocked);

private:
    std::function<qint64()> m_now;
    bool m_unlocked{false};
    int m_wrongInARow{0};
    qint64 m_heldUntil{0};
};
