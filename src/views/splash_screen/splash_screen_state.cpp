#include "splash_screen/splash_screen_state.h"

#include "app/app_context.h"
#include "blocs/playlist/playlist_bloc.h"
#include "playlist/playlist_screen_state.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QCoroTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The shared values, which the device identity and the playlist load set as they learn them.
SplashScreenState::Identity sessionIdentity()
{
    const SessionValues &session = AppContext::registry().get<UtilRepository>().session();
    return {session.deviceAddress, session.deviceKey};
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
    // A playlist has arrived (an add, or a load that found one): the message has served.
    connect(&AppContext::registry().get<PlayListBloc>(), &PlayListBloc::stateChanged, this, [this] {
        if (hasPlaylists())
            setStuck(false);
    });
}

SplashScreenState::~SplashScreenState()
{
    *m_alive = false;
}

QString SplashScreenState::pageUrl() const
{
    return PlaylistScreenState::managementPageUrl();
}

bool SplashScreenState::hasPlaylists() const
{
    const PlayListState &state = AppContext::registry().get<PlayListBloc>().state();
    return state.playlists && !state.playlists->isEmpty();
}

void SplashScreenState::setStuck(bool stuck)
{
    if (m_stuck == stuck)
        return;
    m_stuck = stuck;
    emit stuckChanged();
}

void SplashScreenState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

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
    AppContext::keepRunning(runLoad(true));
}

void SplashScreenState::retry()
{
    if (m_loading)
        return;
    AppContext::keepRunning(runLoad(false));
}

QCoro::Task<> SplashScreenState::runLoad(bool identify)
{
    const std::weak_ptr<bool> alive = m_alive;
    Registry &registry = AppContext::registry();
    setLoading(true);
    if (identify) {
        // Awaited into a variable: g++ 12 mishandles a co_await inside an if condition.
        const bool identified = co_await registry.get<UtilRepository>().getDeviceId();
        if (!identified) {
            if (!alive.expired())
                setLoading(false);
            co_return;
        }
    }
    co_await registry.get<PlaylistRepository>().load();
    // With a playlist the repository has handed over to the home screen by now.
    if (alive.expired())
        co_return;
    // The message names the identity the load has just learnt.
    refresh();
    setLoading(false);
    setStuck(!hasPlaylists());
}

bool SplashScreenState::keyPressed(int key)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_stuck) {
        retry();
        return true;
    }
    return false;
}

QStringList SplashScreenState::missingFields(bool m3u, const QString &title, const QString &address,
                                             const QString &username, const QString &password)
{
    return PlaylistScreenState::missingFields(m3u, title, address, username, password);
}

bool SplashScreenState::submitAdd(bool m3u, const QString &title, const QString &address,
                                  const QString &username, const QString &password)
{
    if (m_adding || !missingFields(m3u, title, address, username, password).isEmpty())
        return false;
    const QString url = PlaylistScreenState::playlistAddress(m3u, address, username, password);
    if (url.isEmpty()) {
        AppContext::registry().get<UtilRepository>().showToast(PlaylistScreenState::refusedAddressMessage(),
                                                               400);
        return false;
    }
    AppContext::keepRunning(runAdd(title, url));
    return true;
}

QCoro::Task<> SplashScreenState::runAdd(QString name, QString url)
{
    const std::weak_ptr<bool> alive = m_alive;
    UtilRepository &util = AppContext::registry().get<UtilRepository>();
    m_adding = true;
    const DialogHandle progress = util.showProgressing();
    const bool ok = co_await AppContext::registry().get<PlaylistRepository>().addPlaylist(name, url);
    co_await QCoro::sleepFor(500ms);
    util.closeDialog(progress);
    if (alive.expired())
        co_return;
    m_adding = false;
    emit addFinished(ok);
    util.showToast(ok ? QStringLiteral("Success to add playlist") : QStringLiteral("Failed to add playlist"));
    // The device record now lists the playlist: the usual load selects it and goes home.
    if (ok && !m_loading)
        co_await runLoad(false);
}
