#include "repositories/playlist/playlist_repository.h"

PlaylistRepository::PlaylistRepository(Registry &) {}
