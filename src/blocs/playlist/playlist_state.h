#pragma once

#include "models/playlist_model.h"

#include <QString>

#include <optional>

enum class PlayListProcessStatus { INIT, UPDATE, UPDATED, SELECTED };

QString toString(PlayListProcessStatus status);

// The device's playlists and the selected one, as the screens see them.
struct PlayListState
{
    PlayListProcessStatus status{PlayListProcessStatus::INIT};
    std::optional<PlayListModels> playlists;   // absent until the first update
    std::optional<QString> selectedPlaylistId; // absent until the first selection

    PlayListState copyWith(PlayListProcessStatus newStatus,
                           std::optional<PlayListModels> newPlaylists = std::nullopt,
                           std::optional<QString> newSelectedId = std::nullopt) const;

    bool operator==(const PlayListState &other) const = default;
    QString toString() const;
};
