#pragma once

class Registry;

class PlayerRepository
{
public:
    explicit PlayerRepository(Registry &registry);
};
