#pragma once

#include <QString>

// What the play addresses need from the selected playlist. The playlist repository fills it when
// a playlist is selected (PlayerRepository::setPlaybackAccount); the player repository only reads it.
struct PlaybackAccount
{
    // Scheme, "://", host and ":" port when the playlist address has one; no trailing "/".
    QString serverAddress;
    QString userName;
    QString password;
    // "ts" or "m3u8", derived from the playlist address.
    QString streamFormat{QStringLiteral("ts")};
    // The selected playlist is an M3U playlist: items play from their own addresses.
    bool isM3u{false};
    // The server's clock minus the wall-clock text it reports read in the local time zone, in
    // whole seconds (see PlaylistRepository::login). Programme instants minus this offset, shown
    // in the local zone, are the server's own clock: the form its archive requests take.
    qint64 serverTimeOffset{0};
    // The account's "max_connections": streams it may have open at once, 0 without a limit,
    // -1 when unknown (M3U lists, panels that do not say).
    int maxConnections{-1};

    friend bool operator==(const PlaybackAccount &, const PlaybackAccount &) = default;
};
