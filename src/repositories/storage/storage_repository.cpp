// Placeholder in-memory store; replaced by the box-file implementation.
#include "repositories/storage/storage_repository.h"

#include <QHash>

struct StorageRepository::Private
{
    QHash<QString, QString> core;
    QHash<QString, QString> playlist;
};

StorageRepository::StorageRepository(Registry &) : d(new Private) {}
StorageRepository::~StorageRepository() { delete d; }
QCoro::Task<> StorageRepository::initCoreStorage() { co_return; }
QCoro::Task<> StorageRepository::initDataStroage(const QString &) { co_return; }
QString StorageRepository::setBoxName(const QString &playlistId) { return QStringLiteral("qev-") + playlistId; }
QString StorageRepository::getCoreData(const QString &key) const { return d->core.value(key); }
void StorageRepository::saveCoreData(const QString &key, const QString &value) { d->core.insert(key, value); }
QString StorageRepository::getStringData(const QString &key) const { return d->playlist.value(key); }
void StorageRepository::saveStringData(const QString &key, const QString &value) { d->playlist.insert(key, value); }
QCoro::Task<> StorageRepository::clearCoreData()
{
    d->core.clear();
    co_return;
}
QStringList StorageRepository::getWatchedContents(ContentsType) const { return {}; }
QStringList StorageRepository::getFavoriteContents(ContentsType) const { return {}; }
QStringList StorageRepository::getLockedCategories(ContentsType) const { return {}; }
QCoro::Task<> StorageRepository::clearPlaylistBox(const QString &)
{
    d->playlist.clear();
    co_return;
}
