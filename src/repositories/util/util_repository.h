#pragma once

#include "repositories/util/player_theme.h"

#include <QString>

class Registry;

class UtilRepository
{
public:
    explicit UtilRepository(Registry &registry);

    // --- Player operations (util_repository_player.cpp) ---

    // Subtitle text size in logical pixels: the "subtitle-size" setting, 40 when absent, empty or
    // not a number.
    double getSubtitleSize() const;
    static double subtitleSizeFrom(const QString &stored);
    // Position text of the control bar: "MM : SS", or "HH : MM : SS" from one hour on.
    static QString getTimeStrFromSeconds(qint64 seconds);
    // The seek bar's look, the same for the normal and the full-screen view.
    static PlayerTheme setPlayerTheme() { return PlayerTheme{}; }

private:
    Registry &m_playerRegistry;
};
