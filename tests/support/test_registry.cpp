/*
 * Builds a registry for one test over a temporary data folder, with an optional service base URL,
 * and opens storage boxes synchronously.
 */
#include "test_registry.h"

#include "repositories/storage/storage_repository.h"
#include "shared/config/registry_setup.h"

#include <QCoroTask>
#include <QDir>

TestRegistry::TestRegistry(const QString &serviceBaseUrl) : m_registry(std::make_unique<Registry>())
{
    m_settings.dataDirectory = m_dir.path() + QStringLiteral("/localData");
    QDir().mkpath(m_settings.dataDirectory);
    if (!serviceBaseUrl.isEmpty())
        m_settings.serviceBaseUrl = serviceBaseUrl;
    // Waiting here means the registry is fully set up when the constructor returns; the recording
    // shell is registered after setup.
    QCoro::waitFor(setupRegistry(*m_registry, &m_settings));
    m_registry->registerInstance<AppShell>(&m_shell);
}

StorageRepository &TestRegistry::openBoxes(const QString &playlistId)
{
    StorageRepository &storage = get<StorageRepository>();
    QCoro::waitFor(storage.initCoreStorage());
    QCoro::waitFor(storage.initDataStroage(playlistId));
    return storage;
}
