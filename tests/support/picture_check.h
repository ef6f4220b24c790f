#pragma once

#include <QImage>
#include <QQuickItem>

// How many points of a 5×5 grid over the item are lit in the window's image: the test streams'
// patterns light most of them, a black (rebuilt, not yet drawn) picture none.
inline int litPoints(const QImage &window, const QQuickItem *item)
{
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal ratio = window.devicePixelRatio();
    int lit = 0;
    for (int y = 1; y < 6; ++y) {
        for (int x = 1; x < 6; ++x) {
            const QPoint at =
                (QPointF(area.left() + area.width() * x / 6, area.top() + area.height() * y / 6) * ratio).toPoint();
            if (window.rect().contains(at) && qGray(window.pixel(at)) > 24)
                ++lit;
        }
    }
    return lit;
}
