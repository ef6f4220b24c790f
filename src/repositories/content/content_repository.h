#pragma once

class Registry;

class ContentRepository
{
public:
    explicit ContentRepository(Registry &registry);
};
