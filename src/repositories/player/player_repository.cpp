/*
 * Builds the player repository around the registry its operations use.
 */
#include "repositories/player/player_repository.h"

PlayerRepository::PlayerRepository(Registry &registry) : m_registry(registry) {}
