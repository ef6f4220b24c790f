/*
 * Names the playlist statuses for logs and builds each next PlayListState from the current one.
 */
#include "blocs/playlist/playlist_state.h"

QString toString(PlayListProcessStatus status)
{
    switch (status) {
    case PlayListProcessStatus::INIT:
        return QStringLiteral("PlayListProcessStatus.INIT");
    case PlayListProcessStatus::UPDATE:
        return QStringLiteral("PlayListProcessStatus.UPDATE");
    case PlayListProcessStatus::UPDATED:
        return QStringLiteral("PlayListProcessStatus.UPDATED");
    case PlayListProcessStatus::SELECTED:
        return QStringLiteral("PlayListProcessStatus.SELECTED");
    }
    // Reached only for a value outside the four enumerators, which yields an empty name.
    return {};
}

PlayListState PlayListState::copyWith(PlayListProcessStatus newStatus,
                                      std::optional<PlayListModels> newPlaylists,
                                      std::optional<QString> newSelectedId) const
{
    // Fields not passed keep their current values, so a later SELECTED keeps the list and a later
    // UPDATED keeps the selected id. An absent optional can never clear either field once it is
    // set.
    PlayListState next = *this;
    next.status = newStatus;
    if (newPlaylists)
        next.playlists = std::move(newPlaylists);
    if (newSelectedId)
        next.selectedPlaylistId = std::move(newSelectedId);
    return next;
}

QString PlayListState::toString() const
{
    // A state that has not been selected yet prints as "state is {PlayListProcessStatus.INIT} ||||
    // {null}".
    return QStringLiteral("state is {") + ::toString(status) + QStringLiteral("} |||| {") +
           selectedPlaylistId.value_or(QStringLiteral("null")) + QStringLiteral("}");
}
