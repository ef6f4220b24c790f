/*
 * Turns a process status into its qualified name by indexing a table of names with the enum's
 * numeric value.
 */
#include "models/process_status.h"

QString toString(ContentProcessStatus status)
{
    // The names must stay in the enum's order and count, because the enum value is the index.
    static const char *const names[] = {
        "INIT",
        "LOADING",
        "LOADED",
        "SELECTED_CATEGORY",
        "SELECTED_CONTENT",
        "SELECT_PROGRAM",
        "SELECTED_PROGRAM",
        "UPDATE_PROGRAMS",
        "UPDATED_PROGRAMS",
        "SEARCH",
        "SEARCHED",
        "LIKE",
        "LIKED",
        "WATCH",
        "WATCHED",
        "CLEAR",
        "CLEARED",
    };
    return QStringLiteral("ContentProcessStatus.") + QLatin1String(names[static_cast<int>(status)]);
}

QString toString(EpisodsProcessStatus status)
{
    static const char *const names[] = {
        "INIT",   "LOADING", "LOADED", "FAILED", "SELECTED_EPISOD", "SELECTED_SEASON",
        "SEARCH", "LIKE",    "LIKED",  "WATCH",  "WATCHED",
    };
    // For example, FAILED has the value 3, which gives "EpisodsProcessStatus.FAILED".
    return QStringLiteral("EpisodsProcessStatus.") + QLatin1String(names[static_cast<int>(status)]);
}
