#pragma once

#include <QObject>
#include <QQueue>
#include <QRect>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The page's notice queue: one notice at a time, each for one second, in order of request. A
// notice may carry an action (a button, or Ctrl+Enter): it stays longer, and act() runs it.
class ToastQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the shell")
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(int toastWidth READ toastWidth NOTIFY currentChanged)
    Q_PROPERTY(int bottomPadding READ bottomPadding NOTIFY currentChanged)
    // The action's button title; empty for a notice without one.
    Q_PROPERTY(QString actionText READ actionText NOTIFY currentChanged)

public:
    static constexpr int defaultWidth = 300;
    static constexpr int displayMs = 1000;
    static constexpr int actionDisplayMs = 20000;

    explicit ToastQueue(QObject *parent = nullptr);

    void enqueue(const QString &message, int width = defaultWidth, int bottomPadding = -1);
    void enqueueAction(const QString &message, const QString &actionText, std::function<void()> action,
                       int width = 460);

    bool showing() const { return m_showing; }
    QString message() const { return m_current.message; }
    int toastWidth() const { return m_current.width; }
    int bottomPadding() const { return m_current.bottomPadding; }
    QString actionText() const { return m_showing ? m_current.actionText : QString(); }
    int pending() const { return int(m_queue.size()); }

    // Where a notice of `height` goes in a window of `window` size: `width` wide and centred,
    // its lower edge `bottomPadding` above the bottom, or 30 below the middle when none is given.
    Q_INVOKABLE static QRect placement(const QSize &window, int width, int bottomPadding, int height);
    // The shown notice's action, which ends it; false when it has none.
    Q_INVOKABLE bool act();

signals:
    void currentChanged();
    void shown(const QString &message);

private:
    struct Toast
    {
        QString message;
        int width{defaultWidth};
        int bottomPadding{-1};
        QString actionText;
        std::function<void()> action;
    };

    void showNext();

    QQueue<Toast> m_queue;
    Toast m_current;
    bool m_showing{false};
    QTimer m_timer;
};
