#pragma once

#include "shared/utils/contents_type.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class Registry;

// Facade over the two boxes every other part uses: the core box and the current playlist box.
// Reads are served from memory; writes return at once and reach the file in the background.
class StorageRepository
{
public:
    explicit StorageRepository(Registry &registry);
    ~StorageRepository();

    QCoro::Task<> initCoreStorage();
    QCoro::Task<> initDataStroage(const QString &playlistId);
    static QString setBoxName(const QString &playlistId);

    QString getCoreData(const QString &key) const;
    void saveCoreData(const QString &key, const QString &value);
    QString getStringData(const QString &key) const;
    void saveStringData(const QString &key, const QString &value);
    QCoro::Task<> clearCoreData();

    QStringList getWatchedContents(ContentsType type) const;
    QStringList getFavoriteContents(ContentsType type) const;
    QStringList getLockedCategories(ContentsType type) const;

    // Opens the playlist's box (not making it current) and removes every key.
    QCoro::Task<> clearPlaylistBox(const QString &playlistId);

private:
    struct Private;
    Private *d;
};
