#include "splash_screen/splash_screen_state.h"

#include "app/app_context.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

namespace {

// The shared values, which the device identity and the playlist load set as they learn them.
SplashScreenState::Identity sessionIdentity()
{
    const SessionValues &session = AppContext::registry().get<UtilRepository>().session();
    return {session.deviceAddress, session.deviceKey};
}

QCoro::Task<> loadDevice(Registry &registry)
{
    // Awaited into a variable: g++ 12 mishandles a co_await inside an if condition.
    const bool identified = co_await registry.get<UtilRepository>().getDeviceId();
    if (!identified)
        co_return;
    co_await registry.get<PlaylistRepository>().load();
}

} // namespace

SplashScreenState::SplashScreenState(QObject *parent) : QObject(parent), m_source(sessionIdentity)
{
    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        ++m_tickCount;
        emit ticked();
        refresh();
    });
}

SplashScreenState::~SplashScreenState() = default;

QString SplashScreenState::deviceLine(const QString &label, const QString &value)
{
    QString word = label;
    word.remove(QLatin1Char(':'));
    return word + QStringLiteral(" : ") + value;
}

void SplashScreenState::setIdentitySource(IdentitySource source)
{
    m_source = std::move(source);
    refresh();
}

void SplashScreenState::refresh()
{
    const Identity next = m_source ? m_source() : Identity{};
    if (next.deviceAddress == m_identity.deviceAddress && next.deviceKey == m_identity.deviceKey)
        return;
    m_identity = next;
    emit refreshed();
}

void SplashScreenState::componentComplete()
{
    if (m_autoLoad) {
        // What the last run stored shows at once; the load replaces it when the service answers.
        Registry &registry = AppContext::registry();
        StorageRepository &storage = registry.get<StorageRepository>();
        SessionValues &session = registry.get<UtilRepository>().session();
        session.deviceAddress = storage.getCoreData(QStringLiteral("mac-address"));
        session.deviceKey = storage.getCoreData(QStringLiteral("device-key"));
    }
    refresh();
    m_tick.start();
    if (m_autoLoad)
        startLoading();
}

void SplashScreenState::startLoading()
{
    // Not awaited: the playlist repository moves on to the home screen itself, and the load
    // outlives this screen (the registry keeps its repositories until the process ends).
    AppContext::keepRunning(loadDevice(AppContext::registry()));
}
