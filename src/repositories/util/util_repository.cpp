#include "repositories/util/util_repository.h"

UtilRepository::UtilRepository(Registry &registry) : m_dialogRegistry(&registry) {}
