#include "platform/mpv/mpv_options.h"

#include <QtGlobal>

MpvOptions MpvOptions::fromEnvironment()
{
    MpvOptions options;
    options.audioOutput = qgetenv("QEV_MPV_AO");
    options.untimed = qEnvironmentVariableIntValue("QEV_MPV_UNTIMED") != 0;
    return options;
}
