#pragma once

#include "models/playlist_model.h"

#include <QString>

struct UpdatePlayList
{
    PlayListModels playlists;
};

// `fromRepository` is set when the repository itself raised the event during a selection it is
// already carrying out, so the holder must only publish the choice.
struct SelectPlayList
{
    QString id;
    bool fromRepository{false};

    bool operator==(const SelectPlayList &other) const = default;
};
