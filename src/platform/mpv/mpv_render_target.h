#pragma once

#include <QPointer>

#include <memory>

class MpvPlayer;
struct mpv_handle;

// What a drawing item needs from the video view: the player and, while this view is the one
// that draws, the core to make a render context for (null otherwise).
struct MpvRenderTarget
{
    QPointer<MpvPlayer> player;
    std::shared_ptr<mpv_handle> handle;
};
