// Loaded into the real qev-player with LD_PRELOAD by the tests that run the program as a process:
// reads commands from the program's standard input, one a line, and acts on its window as a
// person at the keyboard would. The program itself is the one users get, unchanged.
//   focused NAME   waits until a visible item of that object name has the keyboard focus
//   until OBJECT PROPERTY VALUE
//                  waits until the object of that name (an item, or an object an item owns) has
//                  the property with that value as text ("true", "2")
//   key NAME       presses and releases a key, named as QKeySequence names it (Escape, Return, R)
// Commands run in order, each once the one before it is done; each done one is told on the
// standard error stream as "keyfeed: done <command>".
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

QQuickItem *findIn(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findIn(child, name))
            return found;
    return nullptr;
}

// An object of that name in the visual tree: an item, or an object an item owns (a screen's state).
QObject *findObjectIn(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    if (QObject *owned = item->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return owned;
    for (QQuickItem *child : item->childItems())
        if (QObject *found = findObjectIn(child, name))
            return found;
    return nullptr;
}

QQuickWindow *shownWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
            return quick;
    return nullptr;
}

class KeyFeed : public QObject
{
public:
    explicit KeyFeed(QObject *parent) : QObject(parent)
    {
        m_retry.setInterval(20);
        connect(&m_retry, &QTimer::timeout, this, &KeyFeed::runCommands);
    }

    void start()
    {
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] {
            char buffer[4096];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            m_pending.append(buffer, got);
            for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0; m_pending.remove(0, end + 1))
                if (const QString line = QString::fromUtf8(m_pending.left(end)).trimmed(); !line.isEmpty())
                    m_commands << line;
            runCommands();
        });
    }

private:
    void runCommands()
    {
        // A key press delivers events, among them this feed's own: one run at a time.
        if (m_running)
            return;
        m_running = true;
        const auto ended = qScopeGuard([this] { m_running = false; });
        while (!m_commands.isEmpty()) {
            const QString command = m_commands.constFirst();
            if (!perform(command)) {
                m_retry.start();
                return;
            }
            m_commands.removeFirst();
            std::fprintf(stderr, "keyfeed: done %s\n", qPrintable(command));
            std::fflush(stderr);
        }
        m_retry.stop();
    }

    // False while the command cannot be done yet.
    static bool perform(const QString &command)
    {
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        const QString argument = command.section(QLatin1Char(' '), 1);
        QQuickWindow *window = shownWindow();
        if (!window)
            return false;
        if (verb == QLatin1String("focused")) {
            const QQuickItem *item = findIn(window->contentItem(), argument);
            return item && item->hasActiveFocus();
        }
        if (verb == QLatin1String("until")) {
            const QStringList words = argument.split(QLatin1Char(' '));
            const QObject *object =
                words.size() == 3 ? findObjectIn(window->contentItem(), words.at(0)) : nullptr;
            return object && object->property(words.at(1).toLatin1().constData()).toString() == words.at(2);
        }
        if (verb == QLatin1String("key")) {
            const QKeySequence sequence = QKeySequence::fromString(argument);
            if (sequence.isEmpty()) {
                std::fprintf(stderr, "keyfeed: no key named %s\n", qPrintable(argument));
                return true;
            }
            QTest::keyClick(window, sequence[0].key(), sequence[0].keyboardModifiers());
            return true;
        }
        std::fprintf(stderr, "keyfeed: unknown command %s\n", qPrintable(command));
        return true;
    }

    QByteArray m_pending;
    QStringList m_commands;
    QTimer m_retry;
    bool m_running{false};
};

// Runs as the application object is made: the feed starts with its event loop.
void startKeyFeed()
{
    auto *feed = new KeyFeed(QCoreApplication::instance());
    QMetaObject::invokeMethod(
        feed, [feed] { feed->start(); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startKeyFeed)
