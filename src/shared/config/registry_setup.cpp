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
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_config.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"

QCoro::Task<> setupRegistry(Registry &registry, Settings *settings)
{
    registry.registerInstance<Settings>(settings);

    AppConfig &config = AppConfig::shared();
    co_await config.init();
    registry.registerInstance<AppConfig>(&config);

    registry.registerLazy<UtilRepository>();
    registry.registerLazy<PlaylistRepository>();
    registry.registerLazy<StorageRepository>();
    registry.registerLazy<PlayerRepository>();
    registry.registerLazy<ContentRepository>();
    registry.registerLazy<DataEncodeRepository>();
    registry.registerLazy<PlayListBloc>();
    registry.registerLazy<ContentBloc>();
    registry.registerLazy<EpisodsBloc>();
    registry.registerLazy<LocalizationBloc>();
    registry.registerLazy<UserBloc>();
    registry.registerLazy<CategoryCounts>();
    registry.registerLazy<ParentalLock>();
}
