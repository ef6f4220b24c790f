#pragma once

#include <QCoroTask>

class Registry;
struct Settings;

// Fills the registry in its fixed order; completes when the registry is ready. The settings
// are registered first so every constructor can read them; the registry does not own them.
QCoro::Task<> setupRegistry(Registry &registry, Settings *settings);
