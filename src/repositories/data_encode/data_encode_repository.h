#pragma once

class Registry;

class DataEncodeRepository
{
public:
    explicit DataEncodeRepository(Registry &registry);
};
