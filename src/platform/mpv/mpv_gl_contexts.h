#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <memory>
#include <unordered_map>
#include <vector>

class MpvPlayer;
class QQuickWindow;
struct mpv_handle;
struct mpv_render_context;

// The OpenGL render contexts of the cores when the window's scene graph draws with OpenGL: one
// per core, kept for as long as the core plays for its player, made and freed on the scene
// graph's render thread with the scene graph's own OpenGL context current. A core keeps its
// context while no view draws it (a channel played ahead decodes into it unseen), so a view that
// takes the core over draws its current frame at once: libmpv rebuilds nothing. Every view of the
// window draws on that same OpenGL context, so any of them can draw any core.
class MpvGlContexts : public QObject
{
public:
    // The contexts of the window; made with the window's first OpenGL video view.
    static MpvGlContexts *forWindow(QQuickWindow *window);
    // Those of the window that draws video through OpenGL; null while none does (software path).
    static MpvGlContexts *instance();

    // Qt thread. Gives the player's core a context with the window's next frame (a software
    // context it had goes first); the player hears of it through renderContextAttached. Asking
    // again for a core that has one, or is getting one, does nothing.
    void request(MpvPlayer *player);
    // Qt thread. The core's context goes with the window's next frame; the core lives until then.
    void drop(const std::shared_ptr<mpv_handle> &handle);
    // Whether the core has a context or is getting one.
    bool holds(const mpv_handle *handle);
    // Render thread: the core's context, null until it is made.
    mpv_render_context *context(const mpv_handle *handle);

private:
    struct Entry
    {
        std::shared_ptr<mpv_handle> handle;
        QPointer<MpvPlayer> player;
        mpv_render_context *context{nullptr};
    };

    explicit MpvGlContexts(QQuickWindow *window);
    void makeAndFree();
    void freeAll();
    static void freeContext(Entry &entry);
    static void onUpdate(void *data);

    QQuickWindow *m_window;
    QMutex m_mutex;
    // Everything below is guarded by the mutex.
    std::unordered_map<const mpv_handle *, std::shared_ptr<Entry>> m_entries;
    std::vector<std::shared_ptr<Entry>> m_leaving;
};
