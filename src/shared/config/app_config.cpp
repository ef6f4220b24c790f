/*
 * Lazily created process-wide instance whose init only sets the initialised flag.
 */
#include "shared/config/app_config.h"

AppConfig &AppConfig::shared()
{
    static AppConfig config;
    return config;
}

QCoro::Task<> AppConfig::init()
{
    m_initialised = true;
    co_return;
}
