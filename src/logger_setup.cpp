#include "logger_setup.h"

#include <QLoggingCategory>

void initRootLogger()
{
    if (qEnvironmentVariableIntValue("QEV_LOG") == 1)
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}
