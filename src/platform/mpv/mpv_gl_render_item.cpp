/*
 * Draws a core's video into a framebuffer-object item through libmpv's OpenGL render API. On the
 * Qt thread, setTarget links the item's repaint to its player's videoFrameReady signal. On the
 * render thread, the renderer copies the item's target handle and frame counter in synchronize,
 * then render looks up the core's context in MpvGlContexts and draws into the item's framebuffer,
 * or clears it to black while there is none.
 */
#include "platform/mpv/mpv_gl_render_item.h"

#include "platform/mpv/mpv_gl_contexts.h"
#include "platform/mpv/mpv_player.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace {

class MpvGlRenderer : public QQuickFramebufferObject::Renderer
{
public:
    // Copies out everything render needs, since render may run after the item is gone; the counter
    // and handle are shared pointers that stay valid then.
    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *glItem = static_cast<MpvGlRenderItem *>(item);
        m_frames = glItem->frameCounter();
        m_handle = glItem->target().handle;
        m_contexts = MpvGlContexts::instance();
    }

    void render() override
    {
        // The core's context is made with a frame of the window; until then the item is black.
        // The item is not touched here: it may be gone already (it can be deleted before its
        // renderer, which then draws once more).
        mpv_render_context *context = m_handle && m_contexts ? m_contexts->context(m_handle.get()) : nullptr;
        QOpenGLFramebufferObject *fbo = framebufferObject();
        // Until the first synchronize, or until MpvGlContexts has made this core's context, the
        // framebuffer is cleared to opaque black.
        if (!context) {
            QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            QQuickOpenGLUtils::resetOpenGLState();
            return;
        }
        // The last field, the internal format, is 0, which leaves the choice to libmpv.
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        // Zero lets the render call return at once instead of waiting for the frame's display
        // time.
        int block = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(context, params);
        // Null only before the first synchronize.
        if (m_frames)
            ++*m_frames;
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    std::shared_ptr<mpv_handle> m_handle;
    // Lives with the window, as this renderer does.
    MpvGlContexts *m_contexts{nullptr};
    std::shared_ptr<std::atomic_int> m_frames;
};

} // namespace

MpvGlRenderItem::MpvGlRenderItem(QQuickItem *parent) : QQuickFramebufferObject(parent) {}

void MpvGlRenderItem::setTarget(const MpvRenderTarget &target)
{
    // Reconnects only when the player or core changes, so the same target set again does not pile
    // up connections.
    if (target.player != m_target.player || target.handle != m_target.handle) {
        disconnect(m_frameReady);
        m_frameReady = {};
        if (target.player && target.handle)
            m_frameReady = connect(target.player, &MpvPlayer::videoFrameReady, this, [this] { update(); });
    }
    m_target = target;
    update();
}

QQuickFramebufferObject::Renderer *MpvGlRenderItem::createRenderer() const
{
    return new MpvGlRenderer;
}
