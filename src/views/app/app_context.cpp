/*
 * Holds the interface's registry, which is the process-wide one until one is set, and the owning
 * list of started tasks.
 */
#include "app/app_context.h"

#include "shared/config/registry.h"

#include <list>

namespace {
Registry *current = nullptr;
std::list<QCoro::Task<>> &running()
{
    static std::list<QCoro::Task<>> tasks;
    return tasks;
}
} // namespace

void AppContext::keepRunning(QCoro::Task<> task)
{
    // Finished tasks are dropped each time one is added, so the list grows only with tasks still
    // running.
    running().remove_if([](const QCoro::Task<> &done) { return done.isReady(); });
    running().push_back(std::move(task));
}

Registry &AppContext::registry()
{
    return current ? *current : Registry::instance();
}

void AppContext::setRegistry(Registry *registry)
{
    current = registry;
}
