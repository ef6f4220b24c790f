#include "repositories/data_encode/data_encode_repository.h"

DataEncodeRepository::DataEncodeRepository(Registry &) {}
