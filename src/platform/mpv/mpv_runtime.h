#pragma once

#include <QString>

// Prepares libmpv for the process: fixes the numeric locale it needs and proves the library
// works by creating and initialising one handle. Returns false with a reason on failure.
bool initialiseMpvRuntime(QString *error);
