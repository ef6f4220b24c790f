#pragma once

#include "repositories/player/track_chooser.h"

#include <QList>

#include <functional>

// Records what the player repository offered, and keeps the confirmation so a test can answer.
class RecordingChooser : public TrackChooser
{
public:
    void chooseTrack(const TrackChooserRequest &request, std::function<void(int)> confirmed) override
    {
        requests << request;
        confirm = std::move(confirmed);
    }
    QList<TrackChooserRequest> requests;
    std::function<void(int)> confirm;
};
