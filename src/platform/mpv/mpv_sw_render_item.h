#pragma once

#include "platform/mpv/mpv_render_target.h"

#include <QImage>
#include <QQuickPaintedItem>

#include <atomic>

struct mpv_render_context;

// Software drawing path: libmpv renders each frame into a QImage (MPV_RENDER_API_TYPE_SW) on
// the Qt thread and the item paints it. The render context is the engine's (MpvPlayer::
// softwareContext), borrowed while this item draws. Used when the scene graph is not OpenGL (offscreen,
// the software backend). libmpv letterboxes the picture on black inside the target itself.
class MpvSwRenderItem : public QQuickPaintedItem
{
    Q_OBJECT

public:
    explicit MpvSwRenderItem(QQuickItem *parent = nullptr);
    ~MpvSwRenderItem() override;

    void setTarget(const MpvRenderTarget &target);
    void paint(QPainter *painter) override;

    // The last frame drawn (for tests and screenshots).
    QImage frame() const { return m_frame; }
    int framesRendered() const { return m_framesRendered; }

signals:
    void frameRendered();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    static void onUpdate(void *context);
    void processUpdate();
    void renderFrame();
    void freeContext();

    MpvRenderTarget m_target;
    mpv_render_context *m_context{nullptr};
    std::atomic_bool m_updateQueued{false};
    QImage m_frame;
    int m_framesRendered{0};
};
