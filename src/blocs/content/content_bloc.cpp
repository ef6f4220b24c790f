/*
 * Holds the catalogue state and moves it through status steps in answer to events. Each public
 * method wraps its arguments in an event for an on… handler; handlers call the repositories, often
 * across co_await, then pass their changes to emitState(). emitState() builds the next state,
 * names in a ContentNotice which lists were replaced, drops the id positions of replaced record
 * lists and publishes. Mark changes edit records in place and name the row in the notice instead
 * of replacing a list, so followers such as the category counts can adjust instead of recounting.
 */
#include "blocs/content/content_bloc.h"

#include "blocs/playlist/playlist_bloc.h"
#include "repositories/content/catalogue_cache.h"
#include "repositories/content/content_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/logging.h"

#include <QCoroTimer>
#include <QPointer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The kinds whose records sit in the catalogue lists; any other kind has no record here to mark.
bool isCatalogueType(ContentsType type)
{
    return type == ContentsType::movie || type == ContentsType::series || type == ContentsType::channel;
}

// Gives the bit only for a different list: one still sharing data with before, as when a handler
// passes the current list back after editing records in place, counts as unchanged, and so does
// empty to empty.
template <typename List> quint8 replacedBit(const List &before, const List &after, ContentNotice::List bit)
{
    return before.isSharedWith(after) || (before.isEmpty() && after.isEmpty()) ? 0 : bit;
}

} // namespace

ContentBloc::ContentBloc(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(registry), m_contents(registry.get<ContentRepository>()),
      m_player(registry.get<PlayerRepository>()), m_storage(registry.get<StorageRepository>())
{}

// Looks the id up through the channel list's kept positions; an unknown id gives a null pointer.
ChannelPtr ContentBloc::channelById(const QString &id)
{
    const ChannelList &channels = state().channels;
    const int at = m_channelPositions.find(channels, id);
    return at < 0 ? ChannelPtr() : channels.at(at);
}

// The public methods only wrap their arguments in event values; the work is done by the matching
// handler.
void ContentBloc::loadContents(const QString &m3uUrl)
{
    onLoadContents(LoadContents{m3uUrl});
}

void ContentBloc::liked(ContentsType type, const QString &id, bool liked)
{
    onLikedContent(LikedContent{type, id, liked});
}

void ContentBloc::watched(ContentsType type, const QString &id)
{
    onWatchedContent(WatchedContent{type, id});
}

void ContentBloc::addToContinueMovies(const QString &id, double progress)
{
    onAddToContinueMovies(AddToContinueMovies{id, progress});
}

void ContentBloc::selectChannel(bool isCategory, int index)
{
    onSelectChannel(SelectChannel{isCategory, index});
}

void ContentBloc::updatePrograms(const ProgramList &programs)
{
    onUpdatePrograms(UpdatePrograms{programs});
}

void ContentBloc::selectProgram(int index)
{
    onSelectProgram(SelectProgram{index});
}

void ContentBloc::clearSearch()
{
    onClearContentSearch();
}

void ContentBloc::clear()
{
    onClearContents();
}

void ContentBloc::clearLocalContent()
{
    // The handler ignores its argument, so the kind passed here has no effect.
    onClearLocalContent(ClearLocalContent{ContentsType::none});
}

// The notice is filled before publish(), while state() still returns the current state to compare
// with. Category lists have no kept positions, so only the three record lists reset theirs.
void ContentBloc::emitState(ContentProcessStatus status, ContentChanges changes, ContentNotice notice)
{
    ContentState next = state().copyWith(status, std::move(changes));
    const ContentState &now = state();
    notice.replaced =
        replacedBit(now.movieCategories, next.movieCategories, ContentNotice::MovieCategories) |
        replacedBit(now.seriesCategories, next.seriesCategories, ContentNotice::SeriesCategories) |
        replacedBit(now.channelCategories, next.channelCategories, ContentNotice::ChannelCategories) |
        replacedBit(now.movies, next.movies, ContentNotice::Movies) |
        replacedBit(now.series, next.series, ContentNotice::Series) |
        replacedBit(now.channels, next.channels, ContentNotice::Channels);
    if (notice.replacedAny(ContentNotice::Movies))
        m_moviePositions.reset();
    if (notice.replacedAny(ContentNotice::Series))
        m_seriesPositions.reset();
    if (notice.replacedAny(ContentNotice::Channels))
        m_channelPositions.reset();
    publish(std::move(next), notice);
}

// Applies mark in place to the record with this id. Returns false when a catalogue kind has no
// such id, and the caller then publishes nothing; any other kind returns true with no marked row,
// so the caller still publishes its status. On a match the notice names the kind and that single
// position.
template <typename Mark>
bool ContentBloc::markRecord(ContentsType type, const QString &id, ContentNotice &notice, Mark mark)
{
    int position = -1;
    switch (type) {
    case ContentsType::movie:
        position = m_moviePositions.find(state().movies, id);
        if (position >= 0)
            mark(*state().movies.at(position));
        break;
    case ContentsType::series:
        position = m_seriesPositions.find(state().series, id);
        if (position >= 0)
            mark(*state().series.at(position));
        break;
    case ContentsType::channel:
        position = m_channelPositions.find(state().channels, id);
        if (position >= 0)
            mark(*state().channels.at(position));
        break;
    default:
        return true;
    }
    if (position < 0)
        return false;
    notice.markedType = type;
    notice.markedRows = {position};
    return true;
}

QCoro::Task<> ContentBloc::onLoadContents(LoadContents event)
{
    QPointer<ContentBloc> self(this);
    // Box, API prefix and cache freshness are this load's from here on; a later load (another
    // playlist selected meanwhile) supersedes it, and its results are dropped.
    const CatalogueLoad load = m_contents.beginLoad();
    // self is tested first, so m_contents is never reached through a destroyed bloc; a newer
    // beginLoad() or endLoads() also makes this load stale.
    const auto superseded = [&] { return !self || !m_contents.isCurrentLoad(load); };
    // The six lists are emptied together, so followers drop what they counted for the previous
    // catalogue before anything new arrives.
    emitState(ContentProcessStatus::LOADING, {.movieCategories = CategoryList{},
                                              .seriesCategories = CategoryList{},
                                              .channelCategories = CategoryList{},
                                              .movies = ContentList{},
                                              .series = ContentList{},
                                              .channels = ChannelList{}});
    ContentChanges loaded;
    QStringList guideUrls;
    if (!event.m3uUrl.isEmpty()) {
        // A playlist address gives every list from one parsed document, along with its guide
        // addresses.
        M3uCatalogue catalogue = co_await m_contents.parseM3U(event.m3uUrl, load);
        if (superseded())
            co_return;
        guideUrls = std::move(catalogue.guideUrls);
        loaded = {.movieCategories = std::move(catalogue.movieCategories),
                  .seriesCategories = std::move(catalogue.seriesCategories),
                  .channelCategories = std::move(catalogue.channelCategories),
                  .movies = std::move(catalogue.movies),
                  .series = std::move(catalogue.series),
                  .channels = std::move(catalogue.channels)};
    } else {
        // One after the other, as the server is asked for one list at a time.
        loaded.movieCategories = co_await m_contents.getCategories(ContentsType::movie, load);
        if (superseded())
            co_return;
        loaded.seriesCategories = co_await m_contents.getCategories(ContentsType::series, load);
        if (superseded())
            co_return;
        loaded.channelCategories = co_await m_contents.getCategories(ContentsType::channel, load);
        if (superseded())
            co_return;
        loaded.movies = co_await m_contents.getContents(ContentsType::movie, load);
        if (superseded())
            co_return;
        loaded.series = co_await m_contents.getContents(ContentsType::series, load);
        if (superseded())
            co_return;
        loaded.channels = co_await m_contents.getChannels(load);
        if (superseded())
            co_return;
    }
    // Only a load still current after its last list reaches LOADED; a superseded one leaves the
    // state to whichever load replaced it.
    emitState(ContentProcessStatus::LOADED, std::move(loaded));
    qCInfo(lcCatalogue, "catalogue loaded: %lld movies, %lld series, %lld channels",
           static_cast<long long>(state().movies.size()), static_cast<long long>(state().series.size()),
           static_cast<long long>(state().channels.size()));
    // The programme guide comes after the catalogue and never delays it.
    if (!guideUrls.isEmpty())
        m_contents.refreshGuide(event.m3uUrl, std::move(guideUrls), load.fresh);
    else if (event.m3uUrl.isEmpty())
        m_contents.refreshAccountGuide(load);
}

QCoro::Task<> ContentBloc::onLikedContent(LikedContent event)
{
    QPointer<ContentBloc> self(this);
    // LIKE goes out before the player stores the mark, LIKED only afterwards and only for a
    // catalogue kind whose id is found; other kinds end after storing.
    emitState(ContentProcessStatus::LIKE);
    co_await m_player.liked(event.contentsType, event.id);
    if (!self)
        co_return;
    if (!isCatalogueType(event.contentsType))
        co_return;
    ContentNotice notice;
    if (!markRecord(event.contentsType, event.id, notice, [&](auto &record) { record.liked = event.liked; }))
        co_return;
    // The lists stay the same lists: the records changed in place, which the notice names.
    emitState(ContentProcessStatus::LIKED,
              {.movies = state().movies, .series = state().series, .channels = state().channels}, notice);
}

QCoro::Task<> ContentBloc::onWatchedContent(WatchedContent event)
{
    QPointer<ContentBloc> self(this);
    emitState(ContentProcessStatus::WATCH);
    co_await m_player.watched(event.contentsType, event.id);
    if (!self)
        co_return;
    // An episode is stored by the player; nothing of this catalogue changes, the state still moves on.
    ContentNotice notice;
    // An unknown catalogue id stops here without WATCHED; another kind passes with an empty
    // notice, so followers see the same lists and no marked row.
    if (!markRecord(event.contentsType, event.id, notice, [](auto &record) { record.watched = true; }))
        co_return;
    emitState(ContentProcessStatus::WATCHED,
              {.movies = state().movies, .series = state().series, .channels = state().channels}, notice);
}

QCoro::Task<> ContentBloc::onAddToContinueMovies(AddToContinueMovies event)
{
    QPointer<ContentBloc> self(this);
    emitState(ContentProcessStatus::WATCH);
    co_await m_player.saveToContinueWatching(ContentsType::movie, event.id, event.progress);
    if (!self)
        co_return;
    ContentNotice notice;
    // markRecord instantiates the mark for all three record types, so if constexpr leaves out
    // those without a progress field.
    const auto setProgress = [&](auto &record) {
        if constexpr (requires { record.progress; })
            record.progress = event.progress;
    };
    if (!markRecord(ContentsType::movie, event.id, notice, setProgress))
        co_return;
    // Only the movie list is passed, as no other list can have changed.
    emitState(ContentProcessStatus::WATCHED, {.movies = state().movies}, notice);
}

void ContentBloc::onSelectChannel(const SelectChannel &event)
{
    // A new category clears the channel selection to -1; choosing the index already selected
    // publishes nothing.
    if (event.isCategory) {
        if (event.index != state().selectedChannelCategoryIndex)
            emitState(ContentProcessStatus::SELECTED_CATEGORY,
                      {.selectedChannelCategoryIndex = event.index, .selectedChannelIndex = -1});
    } else if (event.index != state().selectedChannelIndex) {
        emitState(ContentProcessStatus::SELECTED_CONTENT, {.selectedChannelIndex = event.index});
    }
}

void ContentBloc::onUpdatePrograms(const UpdatePrograms &event)
{
    // The busy status goes out first, then the new programme list with its selection reset to -1.
    emitState(ContentProcessStatus::UPDATE_PROGRAMS);
    emitState(ContentProcessStatus::UPDATED_PROGRAMS,
              {.programs = std::optional<ProgramList>(event.programs), .selectedProgramIndex = -1});
}

void ContentBloc::onSelectProgram(const SelectProgram &event)
{
    emitState(ContentProcessStatus::SELECT_PROGRAM);
    emitState(ContentProcessStatus::SELECTED_PROGRAM, {.selectedProgramIndex = event.index});
}

QCoro::Task<> ContentBloc::onClearContentSearch()
{
    QPointer<ContentBloc> self(this);
    emitState(ContentProcessStatus::SEARCH);
    // The timer wait puts SEARCH and SEARCHED in separate turns of the event loop.
    co_await QCoro::sleepFor(10ms);
    if (!self)
        co_return;
    // Both channel selections go back to the first entry.
    emitState(ContentProcessStatus::SEARCHED, {.selectedChannelCategoryIndex = 0, .selectedChannelIndex = 0});
}

void ContentBloc::onClearContents()
{
    m_contents.endLoads(); // a load still running must not fill the emptied catalogue
    // The empty lists set replaced bits for whatever was loaded, so followers drop their counts
    // too.
    emitState(ContentProcessStatus::INIT, {.movieCategories = CategoryList{},
                                           .seriesCategories = CategoryList{},
                                           .channelCategories = CategoryList{},
                                           .movies = ContentList{},
                                           .series = ContentList{},
                                           .channels = ChannelList{}});
}

QCoro::Task<> ContentBloc::onClearLocalContent(ClearLocalContent)
{
    QPointer<ContentBloc> self(this);
    emitState(ContentProcessStatus::CLEAR);
    QStringList failures;
    try {
        // The copies reach the same records as the state through their pointers, so the marks
        // reset below change the records the state holds.
        ContentList movies = state().movies;
        ContentList series = state().series;
        ChannelList channels = state().channels;
        QStringList playlistIds;
        const auto &playlists = m_registry.get<PlayListBloc>().state().playlists;
        // Without a playlist list no playlist ids are passed.
        if (playlists) {
            for (const PlayListModel &playlist : *playlists)
                playlistIds << playlist.id;
        }
        // What could be cleared is cleared; the marks go with it.
        failures = co_await CatalogueCache::clearAllLocalData(m_storage, playlistIds);
        if (!self)
            co_return;
        for (const ChannelPtr &channel : std::as_const(channels)) {
            channel->liked = false;
            channel->watched = false;
        }
        for (const ContentList *list : {&movies, &series}) {
            for (const ContentPtr &content : *list) {
                content->liked = false;
                content->watched = false;
                content->progress = 0.0;
            }
        }
        ContentNotice notice;
        // The lists are the same ones, so no replaced bit is set; allMarksChanged tells followers
        // to recount every kind.
        notice.allMarksChanged = true;
        emitState(ContentProcessStatus::CLEARED, {.movies = movies, .series = series, .channels = channels},
                  notice);
    } catch (const std::exception &error) {
        // A thrown error is reported with the other failures instead of leaving the handler.
        failures << QString::fromUtf8(error.what());
    }
    // Checked again for the path that came through the catch block.
    if (!self)
        co_return;
    for (const QString &failure : std::as_const(failures))
        qCWarning(lcStore, "clearing local data failed: %s", qPrintable(failure));
    // Sent with the failures gathered, whether the clearing threw or not.
    emit localContentCleared(failures);
}
