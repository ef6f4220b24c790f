#pragma once

#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "support/recording_shell.h"

#include <QTemporaryDir>

#include <memory>

class StorageRepository;

// A filled registry of its own, with a temporary data directory and settings a test may
// change before the first repository is built.
class TestRegistry
{
public:
    explicit TestRegistry(const QString &serviceBaseUrl = QString());

    Registry &registry() { return *m_registry; }
    Settings &settings() { return m_settings; }
    RecordingShell &shell() { return m_shell; }
    QString dataDirectory() const { return m_settings.dataDirectory; }

    template <typename T> T &get() { return m_registry->get<T>(); }

    // Opens the core box and the box of this playlist, as a login would, and gives the storage.
    StorageRepository &openBoxes(const QString &playlistId);

private:
    QTemporaryDir m_dir;
    Settings m_settings;
    RecordingShell m_shell;
    std::unique_ptr<Registry> m_registry;
};
