#include "splash_screen/splash_screen_state.h"

#include "app/app_context.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/registry.h"

namespace {

SplashScreenState::Identity storedIdentity()
{
    StorageRepository &storage = AppContext::registry().get<StorageRepository>();
    return {storage.getCoreData(QStringLiteral("mac-address")), storage.getCoreData(QStringLiteral("device-key"))};
}

} // namespace

SplashScreenState::SplashScreenState(QObject *parent) : QObject(parent), m_source(storedIdentity)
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
    refresh();
    m_tick.start();
    if (m_autoLoad)
        startLoading();
}

void SplashScreenState::startLoading()
{
    // The playlist repository loads the device record and moves on to the home screen itself.
}
