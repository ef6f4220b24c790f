#pragma once

#include "shared/utils/contents_type.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class Box;
class BoxStore;
class Registry;
class QObject;
struct Settings;

// Facade over the two boxes every other part uses: the core box and the current playlist box.
// Reads are served from memory, except values from 64 KiB up, which are read from the box file
// (see Box); writes return at once and reach the file in the background (see Box for when a
// write is safe from a crash). Boxes live in Settings::dataDirectory.
//
// Opening failures (refused name, box held by another process, unreadable file) are thrown as
// BoxError, a std::runtime_error whose message names the file or the name.
class StorageRepository
{
public:
    using Entry = std::pair<QString, QString>;

    static constexpr auto coreBoxName = "hive-qev-box";

    explicit StorageRepository(Registry &registry);
    ~StorageRepository(); // writes everything out
    StorageRepository(const StorageRepository &) = delete;
    StorageRepository &operator=(const StorageRepository &) = delete;

    QCoro::Task<> initCoreStorage();
    QCoro::Task<> initDataStroage(const QString &playlistId);
    static QString setBoxName(const QString &playlistId);

    QString getCoreData(const QString &key) const;
    void saveCoreData(const QString &key, const QString &value);
    // Several values in one append.
    void saveCoreData(const QList<Entry> &values);
    QString getStringData(const QString &key) const;
    void saveStringData(const QString &key, const QString &value);
    void saveStringData(const QList<Entry> &values);
    QCoro::Task<> clearCoreData();

    QStringList getWatchedContents(ContentsType type) const;
    QStringList getFavoriteContents(ContentsType type) const;
    // The hidden category ids of one kind (movie, series or live channel). Each kind keeps its
    // own list; a kind that has none stored yet reads the older list shared by all three
    // ("locked-channels"), so that nothing hidden with it shows again.
    QStringList getLockedCategories(ContentsType type) const;
    // Stores the hidden ids of one kind (any text, commas included); other kinds keep theirs.
    void saveLockedCategories(ContentsType type, const QStringList &ids);
    // The key of a kind's own list, or an empty text for a kind without one.
    static QString lockedCategoriesKey(ContentsType type);

    // Opens the playlist's box (not making it current) and removes every key; completes when
    // its file is empty. Throws BoxError like initDataStroage.
    QCoro::Task<> clearPlaylistBox(const QString &playlistId);
    // Opens the playlist's box and closes it again. When it was the current playlist box, the
    // current box keeps its values in memory but writes no more until the next selection.
    QCoro::Task<> closePlaylistBox(const QString &playlistId);
    // For a deleted playlist: empties its box (history and catalogue cache) and closes it. Makes
    // no box when the playlist has none. Throws BoxError like initDataStroage.
    QCoro::Task<> removePlaylistBox(const QString &playlistId);

    // Blocks until every write made so far is on the disk (called on quit).
    void flush();

    // The notice shown when the boxes cannot be written (once a run); `reason` is the system's.
    static QString writeFailedMessage(const QString &reason);

    // The box store of the data directory (created on first use).
    BoxStore &store();
    std::shared_ptr<Box> coreBox() const { return m_core; }
    std::shared_ptr<Box> playlistBox() const { return m_current; }

private:
    void onWriteStatus(const QString &path, const QString &reason);

    Registry &m_registry;
    Settings &m_settings;
    std::unique_ptr<BoxStore> m_store;
    // Memory-only until opened, so that an early read gives "" rather than a crash.
    std::shared_ptr<Box> m_core;
    std::shared_ptr<Box> m_current;
    quint64 m_openings{0};
    bool m_toldWriteFailure{false};
    std::unique_ptr<QObject> m_quitWatch;
};
