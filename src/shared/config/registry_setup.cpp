#include "shared/config/registry_setup.h"

#include "blocs/content/category_counts.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "blocs/localization/localization_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "blocs/user/user_bloc.h"
#include "repositories/content/content_repository.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/player/player_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/recording/recording_library.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/reminder_book.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_config.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"

namespace {

// The playlist repository announces; the state holders act. Each connection is direct, so an
// effect happens inside the announcing call, in the order the repository announces. A holder
// is built when first needed, as when it is asked for anywhere else.
std::unique_ptr<PlaylistRepository> makePlaylistRepository(Registry &registry)
{
    auto repository = std::make_unique<PlaylistRepository>(registry);
    PlaylistRepository *announcer = repository.get();
    Registry *r = &registry;
    QObject::connect(
        announcer, &PlaylistRepository::playlistsChanged, announcer,
        [r](const PlayListModels &playlists) { r->get<PlayListBloc>().updatePlayList(playlists); });
    // The guides of playlists the device no longer has (deleted here or elsewhere) go.
    QObject::connect(
        announcer, &PlaylistRepository::playlistsChanged, announcer,
        [r](const PlayListModels &playlists) { r->get<ContentRepository>().pruneGuides(playlists); });
    QObject::connect(announcer, &PlaylistRepository::playlistSelected, announcer,
                     [r](const QString &id) { r->get<PlayListBloc>().selectPlayList(id, true); });
    QObject::connect(announcer, &PlaylistRepository::selectionWanted, announcer,
                     [r](const QString &id) { r->get<PlayListBloc>().selectPlayList(id, false); });
    QObject::connect(announcer, &PlaylistRepository::catalogueCleared, announcer,
                     [r] { r->get<ContentBloc>().clear(); });
    QObject::connect(announcer, &PlaylistRepository::catalogueWanted, announcer,
                     [r](const QString &m3uUrl) { r->get<ContentBloc>().loadContents(m3uUrl); });
    QObject::connect(announcer, &PlaylistRepository::expiryRead, announcer,
                     [r](const QString &expireAt) { r->get<UserBloc>().updateExpired(expireAt); });
    return repository;
}

// The playlist holder tells the repository what it published, which selections and deletions
// start from.
std::unique_ptr<PlayListBloc> makePlayListBloc(Registry &registry)
{
    auto bloc = std::make_unique<PlayListBloc>(registry);
    PlaylistRepository &repository = registry.get<PlaylistRepository>();
    QObject::connect(
        bloc.get(), &PlayListBloc::stateChanged, &repository, [&repository](const PlayListState &state) {
            repository.setPublished(state.playlists.value_or(PlayListModels{}), state.selectedPlaylistId);
        });
    return bloc;
}

// The reminders are those of the playlist whose catalogue is loaded: read again with each new
// channel list.
std::unique_ptr<ReminderBook> makeReminderBook(Registry &registry)
{
    auto book = std::make_unique<ReminderBook>(registry.get<StorageRepository>());
    ReminderBook *reminders = book.get();
    QObject::connect(&registry.get<ContentBloc>(), &ContentBloc::stateChanged, reminders,
                     [reminders](const ContentState &, const ContentNotice &notice) {
                         if (notice.replacedAny(ContentNotice::Channels))
                             reminders->reload();
                     });
    reminders->reload();
    return book;
}

// Like the reminders, the schedule is the loaded playlist's.
std::unique_ptr<RecordingSchedule> makeRecordingSchedule(Registry &registry)
{
    auto made = std::make_unique<RecordingSchedule>(registry.get<StorageRepository>());
    RecordingSchedule *schedule = made.get();
    QObject::connect(&registry.get<ContentBloc>(), &ContentBloc::stateChanged, schedule,
                     [schedule](const ContentState &, const ContentNotice &notice) {
                         if (notice.replacedAny(ContentNotice::Channels))
                             schedule->reload();
                     });
    schedule->reload();
    return made;
}

} // namespace

QCoro::Task<> setupRegistry(Registry &registry, Settings *settings)
{
    registry.registerInstance<Settings>(settings);

    AppConfig &config = AppConfig::shared();
    co_await config.init();
    registry.registerInstance<AppConfig>(&config);

    registry.registerLazy<UtilRepository>();
    registry.registerLazy<PlaylistRepository>(makePlaylistRepository);
    registry.registerLazy<StorageRepository>();
    registry.registerLazy<PlayerRepository>();
    registry.registerLazy<ContentRepository>();
    registry.registerLazy<DataEncodeRepository>();
    registry.registerLazy<PlayListBloc>(makePlayListBloc);
    registry.registerLazy<ContentBloc>();
    registry.registerLazy<EpisodsBloc>();
    registry.registerLazy<LocalizationBloc>();
    registry.registerLazy<UserBloc>();
    registry.registerLazy<CategoryCounts>();
    registry.registerLazy<ParentalLock>();
    registry.registerLazy<ReminderBook>(makeReminderBook);
    // One library for the recorder that adds to it and the screen that lists it. Built as the
    // program starts (for the scheduled recordings), it names what an earlier run left unfinished.
    registry.registerLazy<RecordingLibrary>([](Registry &r) {
        auto library = std::make_unique<RecordingLibrary>(RecordingLibrary::folderFrom(r.get<Settings>()));
        library->recoverUnfinished();
        return library;
    });
    registry.registerLazy<RecordingSchedule>(makeRecordingSchedule);
}
