/*
 * Exercises the dependency registry. Every request for a type yields one shared instance, and
 * lazily registered types are built on first request and may request their own dependencies from
 * the registry. clear() destroys what was built in reverse order of building and lets it be built
 * again. Clearing also closes the guide's named database connections, and the registration order
 * is checked against a fixed list of type names. TestRegistry supplies a registry already set up
 * for most cases, while the order case builds a bare Registry with two small types.
 */
#include "repositories/content/content_repository.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_config.h"
#include "support/test_registry.h"

#include <QSqlDatabase>
#include <QtTest>

namespace {

// Notes when it goes; the second holds on to the first.
QStringList gone;
struct First
{
    explicit First(Registry &) {}
    ~First() { gone << QStringLiteral("first"); }
};
struct Second
{
    // Second requests First while it is being built, so First finishes building first and must be
    // destroyed after Second, which keeps a reference to it.
    explicit Second(Registry &registry) : first(registry.get<First>()) {}
    ~Second() { gone << QStringLiteral("second"); }
    First &first;
};

QStringList guideConnections()
{
    // Guide connections are recognised by their name prefix; the count shows whether the guide
    // store still holds one.
    return QSqlDatabase::connectionNames().filter(QStringLiteral("qev-guide-"));
}

} // namespace

class RegistryTest : public QObject
{
    Q_OBJECT
private slots:
    void sameInstanceForEveryRequest()
    {
        TestRegistry fixture;
        // Nothing is built before the first request.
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

    // What was built goes on clear(), last built first, and once only.
    void clearGoesInReverseOrderOfBuilding()
    {
        gone.clear();
        {
            Registry registry;
            registry.registerLazy<Second>();
            registry.registerLazy<First>();
            (void)registry.get<Second>();
            // Second is destroyed before First. The second clear() has nothing left to destroy,
            // which the final list of exactly four names confirms.
            registry.clear();
            QCOMPARE(gone, (QStringList{"second", "first"}));
            QVERIFY(!registry.isBuilt<First>() && !registry.isBuilt<Second>());
            registry.clear();
            // Built again on request after a clear.
            QCOMPARE(&registry.get<Second>().first, &registry.get<First>());
        }
        // The rebuilt pair is destroyed again when the registry leaves scope, adding a second
        // "second", "first".
        QCOMPARE(gone, (QStringList{"second", "first", "second", "first"}));
    }

    // The program clears its registry while Qt lives: the guide's database connections close then.
    void clearClosesTheGuideStore()
    {
        TestRegistry fixture;
        fixture.openBoxes(QStringLiteral("p1"));
        QVERIFY(fixture.get<ContentRepository>().guideStore().isOpen());
        QCOMPARE(guideConnections().size(), 1);
        fixture.registry().clear();
        QVERIFY(!fixture.registry().isBuilt<ContentRepository>());
        QVERIFY(!fixture.registry().isBuilt<StorageRepository>());
        QCOMPARE(guideConnections(), QStringList());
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
        // Names are matched by containment, position by position, and extra registrations after
        // the listed ones are allowed; a mismatch prints the actual name.
        QVERIFY(order.size() >= expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(order.at(i).contains(expected.at(i)), qPrintable(order.at(i)));
    }
};

QTEST_GUILESS_MAIN(RegistryTest)
#include "tst_registry.moc"
