#pragma once

// The look of the video view's seek bar (the only part of the wrapper's desktop controls the
// players show). Colours are ARGB.
struct PlayerTheme
{
    double barHeight{3.2};
    double barHoverHeight{5.6};
    double areaHeight{36.0};
    unsigned int barColor{0x3DFFFFFF};    // the unplayed rest: white at 24 %
    unsigned int playedColor{0xFFFFFFFF}; // the played part
    double thumbSize{12.0};
    unsigned int thumbColor{0xFFFFFFFF};
    int barTransitionMs{300};
    int thumbTransitionMs{150};
    bool buttonsVisible{false};

    friend bool operator==(const PlayerTheme &, const PlayerTheme &) = default;
};
