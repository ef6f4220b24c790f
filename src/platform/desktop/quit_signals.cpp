/*
 * Installs the three quit handlers once per process and routes each caught signal's number through
 * a non-blocking pipe into the event loop, where received is emitted for each number read.
 */
#include "platform/desktop/quit_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end, read by the handler (-1: none).
volatile sig_atomic_t writeEnd = -1;
struct sigaction previous[NSIG];

void onSignal(int number)
{
    // The handler leaves errno as it found it, since write may change it under the code it
    // interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0)
        (void)!::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

const std::vector<int> &QuitSignals::handled()
{
    static const std::vector<int> numbers{SIGTERM, SIGINT, SIGHUP};
    return numbers;
}

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    // An instance that finds the pipe already held stays inactive; non-blocking ends keep the
    // handler from stalling on a full pipe.
    if (writeEnd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handled())
        sigaction(number, &action, &previous[number]);
    m_installed = true;
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
}

QuitSignals::~QuitSignals()
{
    restoreHandlers();
    if (m_pipe[0] >= 0) {
        // Cleared before the ends close, so a handler that runs late writes nowhere.
        writeEnd = -1;
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
}

void QuitSignals::restoreHandlers()
{
    if (!m_installed)
        return;
    m_installed = false;
    for (int number : handled())
        sigaction(number, &previous[number], nullptr);
}

void QuitSignals::readPipe()
{
    // Up to 16 numbers per read; any left in the pipe make the notifier fire again.
    unsigned char numbers[16];
    const ssize_t got = ::read(m_pipe[0], numbers, sizeof numbers);
    if (got <= 0)
        return;
    // Whatever came before this program's own handlers decides a second signal.
    restoreHandlers();
    for (ssize_t i = 0; i < got; ++i)
        emit received(numbers[i]);
}
