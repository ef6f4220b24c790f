#pragma once

#include "platform/mpv/mpv_render_target.h"

#include <QQuickFramebufferObject>

// OpenGL drawing path: libmpv renders into the item's framebuffer object on the scene graph's
// render thread. The render context is created and freed there, by the renderer.
class MpvGlRenderItem : public QQuickFramebufferObject
{
    Q_OBJECT

public:
    explicit MpvGlRenderItem(QQuickItem *parent = nullptr);

    void setTarget(const MpvRenderTarget &target);
    MpvRenderTarget target() const { return m_target; }
    Renderer *createRenderer() const override;

private:
    MpvRenderTarget m_target;
};
