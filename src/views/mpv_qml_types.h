#pragma once

#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_player_state.h"
#include "platform/mpv/mpv_track.h"
#include "platform/mpv/mpv_video_item.h"

#include <QtQml/qqmlregistration.h>

// The engine wrapper lives in the platform library; these make its types known to QML.
struct MpvPlayerForeign
{
    Q_GADGET
    QML_FOREIGN(MpvPlayer)
    QML_NAMED_ELEMENT(MpvPlayer)
};

struct MpvPlayerStateForeign
{
    Q_GADGET
    QML_FOREIGN(MpvPlayerState)
    QML_NAMED_ELEMENT(MpvPlayerState)
    QML_UNCREATABLE("A player's state comes with the player")
};

struct MpvVideoItemForeign
{
    Q_GADGET
    QML_FOREIGN(MpvVideoItem)
    QML_NAMED_ELEMENT(MpvVideoItem)
};

struct MpvTrackForeign
{
    Q_GADGET
    QML_FOREIGN(MpvTrack)
    QML_VALUE_TYPE(mpvTrack)
};
