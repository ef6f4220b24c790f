#pragma once

#include "platform/mpv/stream_headers.h"

#include <QByteArrayView>

// The request headers a playlist entry names for its stream, read from the playlist text when
// asked. `addressAt` is where the entry's address line starts and `addressSize` the length of
// the address that is played (without its "|" header suffix). The forms, later ones winning
// for the same header:
//   - the #EXTINF line's http-user-agent="..." and http-referrer="..." attributes;
//   - the option lines between the #EXTINF line and the address, in order:
//     #EXTVLCOPT:http-user-agent=... and #EXTVLCOPT:http-referrer=...,
//     #EXTHTTP:{"User-Agent":"...","Referer":"...",...} (a JSON object of headers),
//     #KODIPROP:inputstream.adaptive.stream_headers=User-Agent=...&Referer=...;
//   - the address's suffix "|User-Agent=...&Referer=...".
// Values in the last two forms are percent-decoded; the others are taken as written.
StreamHeaders m3uStreamHeaders(QByteArrayView text, qsizetype addressAt, qsizetype addressSize);

// The #EXTINF line of the entry whose address line starts at `addressAt` in `text`, from its
// entry mark to its end (without a carriage return): the attributes of that entry alone, also
// when its line holds no title or another entry's mark before its own. Null when not found.
QByteArrayView m3uEntryLine(QByteArrayView text, qsizetype addressAt);
