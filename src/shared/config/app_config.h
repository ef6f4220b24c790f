#pragma once

#include <QCoroTask>

// The configuration singleton. It holds no settings; its initialisation completes at once and
// marks the registry as ready.
class AppConfig
{
public:
    static AppConfig &shared();
    QCoro::Task<> init();
    bool isInitialised() const { return m_initialised; }

private:
    AppConfig() = default;
    bool m_initialised{false};
};
