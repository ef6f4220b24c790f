#pragma once

#include "platform/mpv/mpv_track.h"

#include <QList>
#include <QMargins>
#include <QString>

#include <functional>

// What the audio and subtitle choosers hand to the dialog that shows them.
struct TrackChooserRequest
{
    // Dialog title as a word-table key with its English fallback.
    QString titleKey;
    QString titleFallback;
    // The offered tracks in order and the entry ticked at the start (-1 for none).
    QList<MpvTrack> tracks;
    int selectedIndex{-1};
    int width{400};
    int height{0};
    QMargins margins{5, 10, 5, 15};
};

// The track-chooser dialog, implemented by the interface (tests stand in with a recorder). It
// calls confirmed with the index of the entry the user confirmed; cancelling calls nothing.
class TrackChooser
{
public:
    virtual ~TrackChooser() = default;
    virtual void chooseTrack(const TrackChooserRequest &request,
                             std::function<void(int index)> confirmed) = 0;
};
