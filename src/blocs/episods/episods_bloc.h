#pragma once

#include "blocs/episods/episods_state.h"
#include "blocs/state_holder.h"

#include <QCoroTask>
#include <QObject>

class Registry;
class ContentBloc;
class PlayerRepository;
class PlaylistRepository;
class StorageRepository;
class UtilRepository;

// Holds the seasons and episodes of the open series and records the watching of episodes.
class EpisodsBloc : public QObject, public StateHolder<EpisodsBloc, EpisodsState, EpisodsNotice>
{
    Q_OBJECT
public:
    explicit EpisodsBloc(Registry &registry, QObject *parent = nullptr);

    void loadEpisods(const ContentPtr &content, const DetailsReply &details);
    void selectEpisod(bool isCategory, int index);
    void watched(const QString &id);
    void addToContinueEpisods(const QString &id, double progress);
    void clear();

signals:
    // `notice` says which lists are new and which episodes' marks changed in place.
    void stateChanged(const EpisodsState &state, const EpisodsNotice &notice);

private:
    QCoro::Task<> onLoadEpisods(LoadEpisods event);
    QCoro::Task<> onSelectEpisod(SelectEpisod event);
    QCoro::Task<> onWatchedEpisod(WatchedEpisod event);
    QCoro::Task<> onAddToContinueEpisods(AddToContinueEpisods event);
    void onClearEpisods();

    void emitState(EpisodsProcessStatus status, EpisodsChanges changes = {}, EpisodsNotice notice = {});
    // Publishes WATCHED after `mark` changed the episode with this id; nothing when none has it.
    template <typename Mark> void markEpisod(const QString &episodId, Mark mark);

    UtilRepository &m_util;
    PlayerRepository &m_player;
    StorageRepository &m_storage;
    PlaylistRepository &m_playlists;
    ContentBloc &m_contents;
};
