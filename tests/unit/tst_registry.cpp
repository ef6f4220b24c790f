#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_config.h"
#include "support/test_registry.h"

#include <QtTest>

class RegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void sameInstanceForEveryRequest()
    {
        TestRegistry fixture;
        QVERIFY(!fixture.registry().isBuilt<StorageRepository>());
        StorageRepository &first = fixture.get<StorageRepository>();
        StorageRepository &second = fixture.get<StorageRepository>();
        QCOMPARE(&first, &second);
    }

    void readyAfterSetup()
    {
        TestRegistry fixture;
        QVERIFY(AppConfig::shared().isInitialised());
        QCOMPARE(&fixture.get<AppConfig>(), &AppConfig::shared());
    }

    void lazyEntriesBuildTheirCollaborators()
    {
        TestRegistry fixture;
        fixture.get<PlaylistRepository>();
        QVERIFY(fixture.registry().isBuilt<PlaylistRepository>());
    }

    void registrationFollowsTheTable()
    {
        TestRegistry fixture;
        const QStringList order = fixture.registry().registrationOrder();
        const QStringList expected{
            "Settings",          "AppConfig",        "UtilRepository",    "PlaylistRepository",
            "StorageRepository", "PlayerRepository", "ContentRepository", "DataEncodeRepository",
            "PlayListBloc",      "ContentBloc",      "EpisodsBloc",       "LocalizationBloc",
            "UserBloc"};
        QVERIFY(order.size() >= expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(order.at(i).contains(expected.at(i)), qPrintable(order.at(i)));
    }
};

QTEST_GUILESS_MAIN(RegistryTest)
#include "tst_registry.moc"
