#pragma once

#include <QLoggingCategory>

// The program's diagnostic messages, one category per area. They are off unless turned on:
// QEV_LOG=1 turns on all of them (see logger_setup), QT_LOGGING_RULES single ones, e.g.
// "qev.catalogue.info=true". Console lines that users are meant to see (box recovery, M3U
// entry errors, start-up failures) do not go through them.
Q_DECLARE_LOGGING_CATEGORY(lcStore)     // qev.store: the local boxes
Q_DECLARE_LOGGING_CATEGORY(lcCatalogue) // qev.catalogue: Xtream lists, M3U playlists, the cache
Q_DECLARE_LOGGING_CATEGORY(lcPlaylist)  // qev.playlist: device record, selection, playlists
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)    // qev.player: libmpv and playback
Q_DECLARE_LOGGING_CATEGORY(lcNet)       // qev.net: HTTP requests
