#include "logger_setup.h"

#include <QLoggingCategory>

void initRootLogger()
{
    QString rules;
    if (qEnvironmentVariableIntValue("QEV_LOG") == 1)
        rules = QStringLiteral("qev.*=true");
    else
        rules = QStringLiteral("*.debug=false\n*.info=false\n*.warning=false");
    // libmpv's log is asked for by its own variable and shown whatever the rest.
    if (!qEnvironmentVariableIsEmpty("QEV_MPV_LOG"))
        rules += QStringLiteral("\nqev.player.info=true");
    QLoggingCategory::setFilterRules(rules);
}
