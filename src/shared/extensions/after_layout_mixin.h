#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Runs afterFirstLayout() once, after the end of the first frame that shows the screen's item,
// and not at all when the item went away before that frame ended.
class AfterLayoutMixin
{
public:
    virtual ~AfterLayoutMixin();

protected:
    // Call from the state's start (for a QML screen: when its item is complete).
    void startAfterLayout(QQuickItem *screenItem);
    virtual void afterFirstLayout() = 0;

private:
    void watchWindow(QQuickWindow *window);
    void finish();

    QPointer<QQuickItem> m_item;
    QMetaObject::Connection m_windowChange;
    QMetaObject::Connection m_frameEnd;
    bool m_done{false};
};

// The mixin for screens written in QML: place it inside a screen, handle afterFirstLayout.
class AfterLayout : public QQuickItem, public AfterLayoutMixin
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit AfterLayout(QQuickItem *parent = nullptr);

signals:
    // The screen's afterFirstLayout, for QML: onFirstLayoutDone.
    void firstLayoutDone();

protected:
    void componentComplete() override;
    void afterFirstLayout() override { emit firstLayoutDone(); }
};
