#include "repositories/player/player_repository.h"

#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

PlayerRepository::PlayerRepository(Registry &registry)
    : m_registry(registry), m_util(registry.get<UtilRepository>()),
      m_storage(registry.get<StorageRepository>())
{}
