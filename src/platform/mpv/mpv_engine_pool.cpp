#include "platform/mpv/mpv_engine_pool.h"

#include "platform/mpv/mpv_properties.h"

#include <QCoreApplication>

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
    if (int(m_idle.size()) >= kept) {
        engine->release();
        return;
    }
    // The stream closes on the core's own threads; the settings a player may have changed go
    // back to a new core's.
    engine->stop();
    engine->setProperty(MpvName::pause, false);
    engine->setProperty(MpvName::mute, false);
    engine->setProperty(MpvName::volume, 100.0);
    engine->setProperty(MpvName::aid, QStringLiteral("auto"));
    engine->setProperty(MpvName::sid, QStringLiteral("auto"));
    engine->setProperty("vid", QStringLiteral("auto"));
    m_idle.push_back(std::move(engine));
}

void MpvEnginePool::prepare(const MpvOptions &options)
{
    for (const auto &engine : m_idle)
        if (engine->options() == options)
            return;
    // No render context yet: which kind the first view wants is known when it claims the core.
    giveBack(std::make_unique<MpvEngine>(options));
}

void MpvEnginePool::clear()
{
    for (auto &engine : m_idle)
        engine->release();
    m_idle.clear();
}
