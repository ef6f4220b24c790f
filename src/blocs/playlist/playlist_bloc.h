/*
 * Declares the playlist holder. Its public methods start coroutine handlers, and those handlers
 * publish through StateHolder, which emits stateChanged.
 */
#pragma once

#include "blocs/playlist/playlist_event.h"
#include "blocs/playlist/playlist_state.h"
#include "blocs/state_holder.h"

#include <QCoroTask>
#include <QObject>

class Registry;
class PlaylistRepository;

// Publishes the device's playlists and the selected playlist.
class PlayListBloc : public QObject, public StateHolder<PlayListBloc, PlayListState>
{
    Q_OBJECT
public:
    explicit PlayListBloc(Registry &registry, QObject *parent = nullptr);

    void updatePlayList(const PlayListModels &playlists);
    void selectPlayList(const QString &id, bool fromRepository);

signals:
    void stateChanged(const PlayListState &state);

private:
    QCoro::Task<> onUpdatePlayList(UpdatePlayList event);
    QCoro::Task<> onSelectPlayList(SelectPlayList event);

    // Taken from the registry at construction and held by reference, so it must outlive this
    // holder.
    PlaylistRepository &m_repository;
};
