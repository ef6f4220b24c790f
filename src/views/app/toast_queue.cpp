/*
 * Shows queued notices one at a time. enqueue adds a notice and starts it only when nothing is
 * showing; a single-shot timer ends each notice and shows the next; act() ends a notice early by
 * running its action.
 */
#include "app/toast_queue.h"

ToastQueue::ToastQueue(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(displayMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_showing = false;
        emit currentChanged();
        showNext();
    });
}

void ToastQueue::enqueue(const QString &message, int width, int bottomPadding)
{
    // A width of zero or less takes defaultWidth.
    m_queue.enqueue(Toast{message, width > 0 ? width : defaultWidth, bottomPadding});
    if (!m_showing)
        showNext();
}

void ToastQueue::enqueueAction(const QString &message, const QString &actionText, std::function<void()> action,
                               int width)
{
    m_queue.enqueue(Toast{message, width > 0 ? width : defaultWidth, -1, actionText, std::move(action)});
    if (!m_showing)
        showNext();
}

bool ToastQueue::act()
{
    if (!m_showing || !m_current.action)
        return false;
    const std::function<void()> action = std::move(m_current.action);
    m_current.action = nullptr;
    m_timer.stop();
    m_showing = false;
    emit currentChanged();
    action();
    showNext();
    return true;
}

QRect ToastQueue::placement(const QSize &window, int width, int bottomPadding, int height)
{
    // A window of 1280x720 with no padding gives bottom 330, so a notice 60 high sits at y 330
    // with its lower edge at 390, 30 below the middle.
    const int bottom = bottomPadding >= 0 ? bottomPadding : window.height() / 2 - 30;
    return QRect((window.width() - width) / 2, window.height() - bottom - height, width, height);
}

void ToastQueue::showNext()
{
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.dequeue();
    m_showing = true;
    emit currentChanged();
    emit shown(m_current.message);
    m_timer.start(m_current.action ? actionDisplayMs : displayMs);
}
