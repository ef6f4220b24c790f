/*
 * Builds engine options from environment variables, leaving the defaults where a variable is
 * unset.
 */
#include "platform/mpv/mpv_options.h"

#include <QtGlobal>

MpvOptions MpvOptions::fromEnvironment()
{
    MpvOptions options;
    options.audioOutput = qgetenv("QEV_MPV_AO");
    options.untimed = qEnvironmentVariableIntValue("QEV_MPV_UNTIMED") != 0;
    // QEV_MPV_OPTIONS="name=value,name=value" adds libmpv options (diagnosis, tuning runs).
    for (const QByteArray &pair : qgetenv("QEV_MPV_OPTIONS").split(',')) {
        // Items without '=' or with an empty name are skipped, so "a=1,b" yields only ("a","1").
        const qsizetype equals = pair.indexOf('=');
        if (equals > 0)
            options.extra.append({pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed()});
    }
    return options;
}
