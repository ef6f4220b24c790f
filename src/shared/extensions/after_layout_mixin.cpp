#include "shared/extensions/after_layout_mixin.h"

#include <QQuickWindow>

AfterLayoutMixin::~AfterLayoutMixin()
{
    QObject::disconnect(m_windowChange);
    QObject::disconnect(m_frameEnd);
}

void AfterLayoutMixin::startAfterLayout(QQuickItem *screenItem)
{
    if (m_done || !screenItem)
        return;
    m_item = screenItem;
    QObject::disconnect(m_windowChange);
    // The item may not be in a window yet; its first frame is the first one after it joins one.
    m_windowChange = QObject::connect(screenItem, &QQuickItem::windowChanged, screenItem,
                                      [this](QQuickWindow *window) { watchWindow(window); });
    watchWindow(screenItem->window());
}

void AfterLayoutMixin::watchWindow(QQuickWindow *window)
{
    QObject::disconnect(m_frameEnd);
    if (!window || m_done)
        return;
    // The frame may end on the render thread; the hook runs on the item's (UI) thread after it.
    m_frameEnd = QObject::connect(
        window, &QQuickWindow::afterFrameEnd, m_item.data(), [this] { finish(); }, Qt::QueuedConnection);
    window->update();
}

void AfterLayoutMixin::finish()
{
    if (m_done)
        return;
    QObject::disconnect(m_frameEnd);
    QObject::disconnect(m_windowChange);
    if (!m_item || !m_item->window())
        return;
    m_done = true;
    afterFirstLayout();
}

AfterLayout::AfterLayout(QQuickItem *parent) : QQuickItem(parent) {}

void AfterLayout::componentComplete()
{
    QQuickItem::componentComplete();
    startAfterLayout(this);
}
