#include "platform/mpv/mpv_engine_pool.h"

#include "platform/mpv/mpv_properties.h"

#include <QCoreApplication>
#include <QTimer>

MpvEnginePool::MpvEnginePool()
{
    // The cores go with the application, while its thread pool can still take their ends.
    qAddPostRoutine([] { MpvEnginePool::shared().clear(); });
}

MpvEnginePool &MpvEnginePool::shared()
{
    static MpvEnginePool pool;
    return pool;
}

std::unique_ptr<MpvEngine> MpvEnginePool::take(const MpvOptions &options)
{
    for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
        if ((*it)->options() == options) {
            std::unique_ptr<MpvEngine> engine = std::move(*it);
            m_idle.erase(it);
            return engine;
        }
    }
    return std::make_unique<MpvEngine>(options);
}

void MpvEnginePool::giveBack(std::unique_ptr<MpvEngine> engine)
{
    if (!engine || engine->isReleased() || !engine->isValid())
        return;
    // Nobody listens any more; the next player connects its own.
    QObject::disconnect(engine.get(), nullptr, nullptr, nullptr);
    const MpvOptions options = engine->options();
    if (engine->filesStarted() > 0 || int(m_idle.size()) >= kept) {
        engine->release();
        // The next player finds a new core ready.
        if (!m_prepareQueued && QCoreApplication::instance()) {
            m_prepareQueued = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [this, options] {
                m_prepareQueued = false;
                prepare(options);
            });
        }
        return;
    }
    // Unused: what a player may have set goes back to a new core's.
    engine->setProperty(MpvName::pause, false);
    engine->setProperty(MpvName::mute, false);
    engine->setProperty(MpvName::volume, 100.0);
    m_idle.push_back(std::move(engine));
}

void MpvEnginePool::prepare(const MpvOptions &options)
{
    for (const auto &engine : m_idle)
        if (engine->options() == options)
            return;
    if (int(m_idle.size()) >= kept)
        return;
    auto engine = std::make_unique<MpvEngine>(options);
    if (!engine->isValid())
        return;
    // An OpenGL view makes its own context on its render thread; a software one borrows this.
    if (m_software && engine->drawsThroughRenderContext())
        engine->softwareContext();
    m_idle.push_back(std::move(engine));
}

void MpvEnginePool::clear()
{
    for (auto &engine : m_idle)
        engine->release();
    m_idle.clear();
}
