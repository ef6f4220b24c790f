#pragma once

#include <QString>

class MpvPlayer;

// An engine whose open the opener of a player route started before the route's screen exists,
// so that the stream connects while the screen is built. One at a time, named by a key of the
// route's item; the screen takes it when it is complete.
namespace OpenedAhead {
// Keeps `player` (owned from now on) under `key`; one kept before goes.
void keep(const QString &key, MpvPlayer *player);
// The engine kept under `key`, handed over; null when none is (one kept under another key goes).
MpvPlayer *take(const QString &key);
} // namespace OpenedAhead
