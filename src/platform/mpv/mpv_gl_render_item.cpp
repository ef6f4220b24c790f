#include "platform/mpv/mpv_gl_render_item.h"

#include "platform/mpv/mpv_player.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>

#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Tells the player about its render context on the Qt thread.
void notifyPlayer(const QPointer<MpvPlayer> &player, bool attached)
{
    QMetaObject::invokeMethod(
        qApp,
        [player, attached] {
            if (player)
                attached ? player->renderContextAttached() : player->renderContextDetached();
        },
        Qt::QueuedConnection);
}

class MpvGlRenderer : public QQuickFramebufferObject::Renderer
{
public:
    ~MpvGlRenderer() override { freeContext(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *glItem = static_cast<MpvGlRenderItem *>(item);
        m_itemGuard = glItem;
        m_frames = glItem->frameCounter();
        const MpvRenderTarget target = glItem->target();
        if (target.handle != m_target.handle || target.player != m_target.player) {
            freeContext();
            m_target = target;
        }
    }

    void render() override
    {
        if (!m_context && m_target.handle && !createContext())
            return;
        if (!m_context)
            return;
        QOpenGLFramebufferObject *fbo = framebufferObject();
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        int block = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_context, params);
        if (m_frames)
            ++*m_frames;
        // The item is not touched here: it may be gone already (it can be deleted before its
        // renderer, which then draws once more).
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    static void onUpdate(void *context)
    {
        // libmpv thread: ask the item for a new frame on the Qt thread. The item may be gone by
        // then (it can be deleted before its renderer), hence the guard.
        const QPointer<QQuickItem> item = static_cast<MpvGlRenderer *>(context)->m_itemGuard;
        QMetaObject::invokeMethod(
            qApp,
            [item] {
                if (item)
                    item->update();
            },
            Qt::QueuedConnection);
    }

    bool createContext()
    {
        mpv_opengl_init_params gl{&procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_target.handle.get(), params) < 0) {
            // Another view may still hold the core's only context; try again with the next frame.
            m_context = nullptr;
            return false;
        }
        mpv_render_context_set_update_callback(m_context, &MpvGlRenderer::onUpdate, this);
        notifyPlayer(m_target.player, true);
        return true;
    }

    void freeContext()
    {
        if (m_context) {
            mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
            mpv_render_context_free(m_context);
            m_context = nullptr;
            notifyPlayer(m_target.player, false);
        }
        m_target = {};
    }

    QPointer<QQuickItem> m_itemGuard;
    MpvRenderTarget m_target;
    mpv_render_context *m_context{nullptr};
    std::shared_ptr<std::atomic_int> m_frames;
};

} // namespace

MpvGlRenderItem::MpvGlRenderItem(QQuickItem *parent) : QQuickFramebufferObject(parent) {}

void MpvGlRenderItem::setTarget(const MpvRenderTarget &target)
{
    m_target = target;
    update();
}

QQuickFramebufferObject::Renderer *MpvGlRenderItem::createRenderer() const
{
    return new MpvGlRenderer;
}
