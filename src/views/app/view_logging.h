#pragma once

#include <QLoggingCategory>

// Logging categories of the interface. All are off unless the program runs with QEV_LOG=1,
// like the rest of the program's output.
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcQml)
Q_DECLARE_LOGGING_CATEGORY(lcHome)
Q_DECLARE_LOGGING_CATEGORY(lcLive)
