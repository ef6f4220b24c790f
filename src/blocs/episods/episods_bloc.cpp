/*
 * Holds the seasons and episodes of the opened series, the selected season and episode, and
 * records the viewing of episodes. Public methods start coroutine handlers without awaiting them.
 * Each handler builds its publications from the state held at that moment and, after each wait,
 * checks through a QPointer that the bloc still exists. emitState tells views whether the season
 * and episode lists were replaced, while markEpisod changes one episode in place and reports only
 * its row. Watched marks and progress are saved through PlayerRepository, and the first watched
 * episode of a series is also reported to ContentBloc.
 */
#include "blocs/episods/episods_bloc.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episod_builder.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/logging.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

EpisodsBloc::EpisodsBloc(Registry &registry, QObject *parent)
    : QObject(parent), m_util(registry.get<UtilRepository>()), m_player(registry.get<PlayerRepository>()),
      m_storage(registry.get<StorageRepository>()), m_playlists(registry.get<PlaylistRepository>()),
      m_contents(registry.get<ContentBloc>())
{}

void EpisodsBloc::loadEpisods(const ContentPtr &content, const DetailsReply &details)
{
    // The returned task is not kept: the handler runs up to its first wait before this returns and
    // resumes later from the event loop.
    onLoadEpisods(LoadEpisods{content, details});
}

void EpisodsBloc::selectEpisod(bool isCategory, int index)
{
    onSelectEpisod(SelectEpisod{isCategory, index});
}

void EpisodsBloc::watched(const QString &id)
{
    onWatchedEpisod(WatchedEpisod{id});
}

void EpisodsBloc::addToContinueEpisods(const QString &id, double progress)
{
    onAddToContinueEpisods(AddToContinueEpisods{id, progress});
}

void EpisodsBloc::clear()
{
    onClearEpisods();
}

void EpisodsBloc::emitState(EpisodsProcessStatus status, EpisodsChanges changes, EpisodsNotice notice)
{
    EpisodsState next = state().copyWith(status, std::move(changes));
    // A list counts as replaced only when it shares no data with the old one and the two are not
    // both empty. Passing the current list back, as markEpisod does, or swapping one empty list
    // for another, therefore resets nothing.
    notice.seasonsReplaced =
        !next.seasons.isSharedWith(state().seasons) && !(next.seasons.isEmpty() && state().seasons.isEmpty());
    notice.episodsReplaced =
        !next.episods.isSharedWith(state().episods) && !(next.episods.isEmpty() && state().episods.isEmpty());
    publish(std::move(next), notice);
}

template <typename Mark> void EpisodsBloc::markEpisod(const QString &episodId, Mark mark)
{
    const EpisodList &episods = state().episods;
    const auto found = std::find_if(episods.cbegin(), episods.cend(),
                                    [&](const EpisodPtr &e) { return e->id() == episodId; });
    if (found == episods.cend())
        return;
    // The episode is changed through its shared pointer, so the list held in the state already
    // shows the new mark.
    mark(**found);
    EpisodsNotice notice;
    notice.markedRows = {int(found - episods.cbegin())};
    // The same list is passed back, so the notice carries just this row and no replacement; an
    // unknown id publishes nothing.
    emitState(EpisodsProcessStatus::WATCHED, {.episods = episods}, notice);
}

QCoro::Task<> EpisodsBloc::onLoadEpisods(LoadEpisods event)
{
    QPointer<EpisodsBloc> self(this);
    // Both lists are emptied before any check, so a failed load never leaves the previous series
    // on show; the selected indices are not reset here.
    emitState(EpisodsProcessStatus::LOADING, {.seasons = SeasonList{}, .episods = EpisodList{}});
    if (!event.content) {
        emitState(EpisodsProcessStatus::FAILED);
        co_return;
    }
    if (m_playlists.isM3u()) {
        // Series of an M3U playlist arrive with their seasons and episodes.
        emitState(EpisodsProcessStatus::LOADED,
                  {.seasons = event.content->seasons, .episods = event.content->episods});
        co_return;
    }

    BuiltEpisods built;
    try {
        EpisodHistory history;
        history.favorites = m_storage.getFavoriteContents(ContentsType::episod);
        history.watched = m_storage.getWatchedContents(ContentsType::episod);
        const QString continueText = m_storage.getStringData(u"continue-watch-episods"_s);
        // Splitting an empty text would give one empty entry, hence the check.
        if (!continueText.isEmpty())
            history.continueList = continueText.split(u',');
        built =
            buildEpisods(*event.content, event.details, history, m_util.getText(u"season"_s, u"Season"_s));
    } catch (const std::exception &error) {
        qCWarning(lcCatalogue, "episodes of series %s: %s", qPrintable(event.content->id()), error.what());
        emitState(EpisodsProcessStatus::FAILED);
        co_return;
    }
    co_await QCoro::sleepFor(100ms);
    // The bloc may have been destroyed during the wait; nothing may touch it then.
    if (!self)
        co_return;
    emitState(EpisodsProcessStatus::LOADED,
              {.seasons = std::move(built.seasons), .episods = std::move(built.episods)});
}

QCoro::Task<> EpisodsBloc::onSelectEpisod(SelectEpisod event)
{
    QPointer<EpisodsBloc> self(this);
    const int current = event.isCategory ? state().selectedSeasonIndex : state().selectedEpisodIndex;
    // Choosing the index already selected publishes nothing.
    if (event.index == current)
        co_return;
    emitState(EpisodsProcessStatus::SELECTED_EPISOD);
    co_await QCoro::sleepFor(10ms);
    if (!self)
        co_return;
    // Both branches end in SELECTED_SEASON after a SELECTED_EPISOD publication. A new season also
    // clears the episode selection to -1.
    if (event.isCategory)
        emitState(EpisodsProcessStatus::SELECTED_SEASON,
                  {.selectedSeasonIndex = event.index, .selectedEpisodIndex = -1});
    else
        emitState(EpisodsProcessStatus::SELECTED_SEASON, {.selectedEpisodIndex = event.index});
}

QCoro::Task<> EpisodsBloc::onWatchedEpisod(WatchedEpisod event)
{
    QPointer<EpisodsBloc> self(this);
    emitState(EpisodsProcessStatus::WATCH);
    // The id is "series-episode": "12-345" gives series "12" and episode "345", while an id
    // without a dash gives the whole id for both.
    const QStringList parts = event.id.split(u'-');
    const QString seriesId = parts.first();
    const QString episodId = parts.last();

    // The first episode started marks its series as recently viewed.
    bool seriesKnown = m_storage.getWatchedContents(ContentsType::series).contains(seriesId);
    // The series counts as seen when it is in the watched series or when any watched episode entry
    // has it before the first dash.
    if (!seriesKnown) {
        const QStringList watchedEpisods = m_storage.getWatchedContents(ContentsType::episod);
        seriesKnown = std::any_of(watchedEpisods.cbegin(), watchedEpisods.cend(), [&](const QString &entry) {
            return entry.section(u'-', 0, 0) == seriesId;
        });
    }
    if (!seriesKnown)
        m_contents.watched(ContentsType::series, seriesId);

    co_await m_player.watched(ContentsType::episod, event.id);
    if (!self)
        co_return;
    // The mark is applied only after the player has finished saving, and only if the bloc still
    // exists.
    markEpisod(episodId, [](EpisodModel &episod) { episod.watched = true; });
}

QCoro::Task<> EpisodsBloc::onAddToContinueEpisods(AddToContinueEpisods event)
{
    QPointer<EpisodsBloc> self(this);
    emitState(EpisodsProcessStatus::WATCH);
    co_await m_player.saveToContinueWatching(ContentsType::episod, event.id, event.progress);
    if (!self)
        co_return;
    // The episode id follows the last colon: "12:345" gives "345", and an id without a colon is
    // used whole.
    const QString episodId = event.id.mid(event.id.lastIndexOf(u':') + 1);
    markEpisod(episodId, [&](EpisodModel &episod) { episod.progress = event.progress; });
}

void EpisodsBloc::onClearEpisods()
{
    // Both lists are replaced with empty ones and the selection is reset, so views reset as well.
    emitState(EpisodsProcessStatus::INIT, {.seasons = SeasonList{},
                                           .episods = EpisodList{},
                                           .selectedSeasonIndex = 0,
                                           .selectedEpisodIndex = -1});
}
