// The history operations of PlayerRepository; the list rules live in player_history.cpp.
#include "repositories/player/player_history.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/registry.h"

// Each history method looks StorageRepository up in the registry at call time and runs the
// PlayerHistory rule synchronously, so the task completes with that result without suspending.
QCoro::Task<bool> PlayerRepository::liked(ContentsType type, QString id)
{
    co_return PlayerHistory::toggleFavorite(m_registry.get<StorageRepository>(), type, id);
}

QCoro::Task<bool> PlayerRepository::watched(ContentsType type, QString id)
{
    co_return PlayerHistory::markWatched(m_registry.get<StorageRepository>(), type, id);
}

QCoro::Task<bool> PlayerRepository::saveToContinueWatching(ContentsType type, QString id, double position)
{
    co_return PlayerHistory::storePosition(m_registry.get<StorageRepository>(), type, id, position);
}

// Unlike the writers this is a plain call, reading the type's continue-watching list directly.
double PlayerRepository::continueWatchingPosition(ContentsType type, const QString &id) const
{
    return PlayerHistory::readPosition(m_registry.get<StorageRepository>(), type, id);
}
