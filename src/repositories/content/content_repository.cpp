#include "repositories/content/content_repository.h"

ContentRepository::ContentRepository(Registry &) {}
