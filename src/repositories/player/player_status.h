/*
 * Gives each playback status a fixed text made of "PlayerStatus." and the enumerator's name.
 */
#pragma once

#include <QString>

// The playback condition the control bar shows over the picture.
enum class PlayerStatus { none, playing, buffering, error };

inline QString playerStatusText(PlayerStatus status)
{
    switch (status) {
    case PlayerStatus::none:
        return QStringLiteral("PlayerStatus.none");
    case PlayerStatus::playing:
        return QStringLiteral("PlayerStatus.playing");
    case PlayerStatus::buffering:
        return QStringLiteral("PlayerStatus.buffering");
    case PlayerStatus::error:
        return QStringLiteral("PlayerStatus.error");
    }
    // Reached only for a value outside the four enumerators, which yields an empty string.
    return {};
}
