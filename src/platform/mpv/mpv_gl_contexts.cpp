#include "platform/mpv/mpv_gl_contexts.h"

#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_properties.h"
#include "shared/utils/logging.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QQuickWindow>

#include <mpv/render.h>
#include <mpv/render_gl.h>

namespace {

QPointer<MpvGlContexts> &current()
{
    static QPointer<MpvGlContexts> contexts;
    return contexts;
}

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Tells the player on the Qt thread.
void notifyPlayer(const QPointer<MpvPlayer> &player, bool attached)
{
    QMetaObject::invokeMethod(
        qApp,
        [player, attached] {
            if (!player || player->isReleased())
                return;
            if (attached) {
                // Hardware decoding pays off with OpenGL's interop; libmpv falls back to the
                // CPU by itself where the driver offers none or a decoder fails. Sent before
                // the open the context lets through.
                player->engine().setProperty(MpvName::hwdec, QStringLiteral("auto-safe"));
                player->renderContextAttached();
            } else {
                player->renderContextDetached();
            }
        },
        Qt::QueuedConnection);
}

} // namespace

MpvGlContexts::MpvGlContexts(QQuickWindow *window) : QObject(window), m_window(window)
{
    // Both come on the render thread with the scene graph's OpenGL context current (while the
    // Qt thread waits for the synchronisation, or is the render thread itself).
    connect(window, &QQuickWindow::beforeSynchronizing, this, &MpvGlContexts::makeAndFree,
            Qt::DirectConnection);
    connect(window, &QQuickWindow::sceneGraphInvalidated, this, &MpvGlContexts::freeAll, Qt::DirectConnection);
}

MpvGlContexts *MpvGlContexts::forWindow(QQuickWindow *window)
{
    QPointer<MpvGlContexts> &contexts = current();
    if (!contexts || contexts->m_window != window)
        contexts = new MpvGlContexts(window);
    return contexts;
}

MpvGlContexts *MpvGlContexts::instance()
{
    return current();
}

void MpvGlContexts::request(MpvPlayer *player)
{
    if (!player || player->isReleased() || !player->isValid() ||
        !player->engine().drawsThroughRenderContext())
        return;
    // libmpv allows one render context per core. Dropping it may come back here (an engine that
    // plays unseen asks for its next context at once); the entry below is made once.
    player->dropSoftwareContext();
    const std::shared_ptr<mpv_handle> handle = player->engine().handle();
    if (!handle)
        return;
    {
        QMutexLocker lock(&m_mutex);
        if (m_entries.count(handle.get()))
            return;
        auto entry = std::make_shared<Entry>();
        entry->handle = handle;
        entry->player = player;
        m_entries.emplace(handle.get(), std::move(entry));
    }
    m_window->update();
}

void MpvGlContexts::drop(const std::shared_ptr<mpv_handle> &handle)
{
    if (!handle)
        return;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_entries.find(handle.get());
        if (found == m_entries.end())
            return;
        if (found->second->context)
            m_leaving.push_back(found->second);
        m_entries.erase(found);
    }
    m_window->update();
}

bool MpvGlContexts::holds(const mpv_handle *handle)
{
    QMutexLocker lock(&m_mutex);
    return m_entries.count(handle) > 0;
}

mpv_render_context *MpvGlContexts::context(const mpv_handle *handle)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_entries.find(handle);
    return found == m_entries.end() ? nullptr : found->second->context;
}

void MpvGlContexts::makeAndFree()
{
    if (!QOpenGLContext::currentContext())
        return;
    QMutexLocker lock(&m_mutex);
    // Contexts go before new ones come: a core given a context again lost its old one first.
    for (const auto &entry : m_leaving)
        freeContext(*entry);
    m_leaving.clear();
    for (auto &[handle, entry] : m_entries) {
        if (entry->context)
            continue;
        mpv_opengl_init_params gl{&procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&entry->context, entry->handle.get(), params) < 0) {
            // Its software context is still being let go; the next frame tries again.
            entry->context = nullptr;
            qCWarning(lcPlayer, "an OpenGL render context could not be made yet");
            continue;
        }
        mpv_render_context_set_update_callback(entry->context, &MpvGlContexts::onUpdate, entry.get());
        notifyPlayer(entry->player, true);
    }
}

void MpvGlContexts::freeAll()
{
    QMutexLocker lock(&m_mutex);
    for (const auto &entry : m_leaving)
        freeContext(*entry);
    m_leaving.clear();
    for (auto &[handle, entry] : m_entries)
        freeContext(*entry);
    m_entries.clear();
}

void MpvGlContexts::freeContext(Entry &entry)
{
    if (!entry.context)
        return;
    mpv_render_context_set_update_callback(entry.context, nullptr, nullptr);
    mpv_render_context_free(entry.context);
    entry.context = nullptr;
    notifyPlayer(entry.player, false);
}

void MpvGlContexts::onUpdate(void *data)
{
    // A libmpv thread: only queue the news for the player's views.
    const QPointer<MpvPlayer> player = static_cast<Entry *>(data)->player;
    QMetaObject::invokeMethod(
        qApp,
        [player] {
            if (player)
                emit player->videoFrameReady();
        },
        Qt::QueuedConnection);
}
