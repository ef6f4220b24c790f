/*
 * Turns playlist updates and selections into published PlayListState values. Each public method
 * starts a coroutine handler and drops the returned task. The handlers then publish through
 * StateHolder on their own after any wait.
 */
#include "blocs/playlist/playlist_bloc.h"

#include "repositories/playlist/playlist_repository.h"
#include "shared/config/registry.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

PlayListBloc::PlayListBloc(Registry &registry, QObject *parent)
    : QObject(parent), m_repository(registry.get<PlaylistRepository>())
{}

void PlayListBloc::updatePlayList(const PlayListModels &playlists)
{
    onUpdatePlayList(UpdatePlayList{playlists});
}

void PlayListBloc::selectPlayList(const QString &id, bool fromRepository)
{
    onSelectPlayList(SelectPlayList{id, fromRepository});
}

QCoro::Task<> PlayListBloc::onUpdatePlayList(UpdatePlayList event)
{
    // The guard tells, after each suspension, whether the holder was destroyed meanwhile, so
    // nothing is published on a dead object.
    QPointer<PlayListBloc> self(this);
    publish(state().copyWith(PlayListProcessStatus::UPDATE));
    // UPDATE stays visible for 50 ms before UPDATED carries the new list.
    co_await QCoro::sleepFor(50ms);
    if (!self)
        co_return;
    publish(state().copyWith(PlayListProcessStatus::UPDATED, std::move(event.playlists)));
}

QCoro::Task<> PlayListBloc::onSelectPlayList(SelectPlayList event)
{
    QPointer<PlayListBloc> self(this);
    if (!event.fromRepository) {
        // A user's selection is first carried out by the repository. A selection raised by the
        // repository skips this step, so the repository is not re-entered.
        co_await m_repository.select(event.id, false);
        if (!self)
            co_return;
    }
    // The playlists stay as they are; only the status and the id change. Picking the same id again
    // while already SELECTED publishes nothing, because publish drops equal states.
    publish(state().copyWith(PlayListProcessStatus::SELECTED, std::nullopt, event.id));
}
