#pragma once

#include "platform/mpv/mpv_render_target.h"

#include <QMetaObject>
#include <QQuickFramebufferObject>

#include <atomic>
#include <memory>

// OpenGL drawing path: libmpv renders into the item's framebuffer object on the scene graph's
// render thread, from the core's own render context (MpvGlContexts), which outlives the item.
class MpvGlRenderItem : public QQuickFramebufferObject
{
    Q_OBJECT

public:
    explicit MpvGlRenderItem(QQuickItem *parent = nullptr);

    void setTarget(const MpvRenderTarget &target);
    MpvRenderTarget target() const { return m_target; }
    Renderer *createRenderer() const override;
    // Frames libmpv has drawn into this item so far (counted on the render thread).
    int framesRendered() const { return m_frames->load(); }
    std::shared_ptr<std::atomic_int> frameCounter() const { return m_frames; }

private:
    MpvRenderTarget m_target;
    QMetaObject::Connection m_frameReady;
    std::shared_ptr<std::atomic_int> m_frames = std::make_shared<std::atomic_int>(0);
};
