#pragma once

#include <QJsonArray>

// The interface languages every device record carries: each a {"code", "name", "words"}
// object whose word table covers every text key the player's screens look up.
QJsonArray interfaceLanguages();
