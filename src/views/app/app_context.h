#pragma once

class Registry;

// The registry the interface reads from: the process-wide one in the program, a test's own
// registry in the interface tests. Set before the first QML singleton is created.
namespace AppContext {
Registry &registry();
void setRegistry(Registry *registry);
} // namespace AppContext
