#pragma once

#include <QObject>

#include <vector>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a desktop session ending, `kill`, Ctrl+C in a terminal) into
// a signal on the thread that made this object, so that the program can end as a normal quit
// does. The handler only writes the signal's number into a pipe, which a socket notifier reads.
// After the first one the handlers from before are back (in the program: the default actions),
// so a second signal while the program winds down ends it at once. One at a time; the
// destructor puts the earlier handlers back too.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // The handlers are in place (false when the pipe could not be made or another one is).
    bool isActive() const { return m_notifier != nullptr; }
    static const std::vector<int> &handled();

signals:
    void received(int signalNumber);

private:
    void readPipe();
    void restoreHandlers();

    int m_pipe[2]{-1, -1};
    QSocketNotifier *m_notifier{nullptr};
    bool m_installed{false};
};
