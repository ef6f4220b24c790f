#pragma once

#include <stdexcept>
#include <string>

// Thrown by a record constructor when its map lacks a required value or holds one of the
// wrong type. Callers catch it and drop the record (or the whole list).
class ModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
