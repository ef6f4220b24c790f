#pragma once

#include <QCoroTask>

class Registry;

// The registry the interface reads from: the process-wide one in the program, a test's own
// registry in the interface tests. Set before the first QML singleton is created.
namespace AppContext {
Registry &registry();
void setRegistry(Registry *registry);
// Keeps a started task until it has finished, so that the screen that started it may go away
// (the splash screen's load ends after the splash screen itself has been replaced).
void keepRunning(QCoro::Task<> task);
} // namespace AppContext
