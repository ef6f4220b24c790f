#pragma once

class Registry;

class PlaylistRepository
{
public:
    explicit PlaylistRepository(Registry &registry);
};
