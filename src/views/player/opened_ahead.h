#pragma once

#include "platform/mpv/stream_headers.h"

#include <QString>

class MpvPlayer;

// An engine whose open the opener of a player route started before the route's screen exists,
// so that the stream connects while the screen is built. One at a time, named by a key of the
// route's item; the screen takes it when it is complete.
namespace OpenedAhead {
// Opens `address` on a ready engine and keeps it under `key` (one kept before goes). Nothing is
// opened when the engine has no render context yet: the open would only wait for the view.
void open(const QString &key, const QString &address, const StreamHeaders &headers);
// The same for a file of the program's own (MpvPlayer::openFile).
void openFile(const QString &key, const QString &path);
// The engine kept under `key`, handed over; null when none is (one kept under another key goes).
MpvPlayer *take(const QString &key);
} // namespace OpenedAhead
