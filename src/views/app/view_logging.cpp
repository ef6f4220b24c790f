#include "app/view_logging.h"

namespace {

// The lowest level a category lets through: everything with QEV_LOG=1, else nothing below
// critical, matching the filter rules the program installs at start.
QtMsgType threshold()
{
    return qEnvironmentVariableIntValue("QEV_LOG") == 1 ? QtDebugMsg : QtCriticalMsg;
}

} // namespace

Q_LOGGING_CATEGORY(lcShell, "qev.views.shell", threshold())
Q_LOGGING_CATEGORY(lcQml, "qev.views.qml", threshold())
Q_LOGGING_CATEGORY(lcHome, "qev.views.home", threshold())
Q_LOGGING_CATEGORY(lcLive, "qev.views.live", threshold())
