#include "app/app_context.h"

#include "shared/config/registry.h"

namespace {
Registry *current = nullptr;
}

Registry &AppContext::registry()
{
    return current ? *current : Registry::instance();
}

void AppContext::setRegistry(Registry *registry)
{
    current = registry;
}
