#include "repositories/player/player_repository.h"

PlayerRepository::PlayerRepository(Registry &) {}
