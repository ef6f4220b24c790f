#pragma once

class Registry;

class UtilRepository
{
public:
    explicit UtilRepository(Registry &registry);
};
