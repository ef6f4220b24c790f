#pragma once

#include "repositories/storage/box_store.h"
#include "shared/utils/contents_type.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Box;
class StorageRepository;

// What one catalogue load holds on to from its start, so that a playlist selected meanwhile
// changes nothing of it: the playlist box its lists are cached in and its marks read from, the
// API prefix its requests go to, and whether cached lists count as fresh (decided once for all
// of its lists).
struct CatalogueLoad
{
    std::shared_ptr<Box> box;
    QString apiPrefix;
    bool fresh{false};
    quint64 number{0}; // counts the loads begun by one repository
};

// What the cache holds for one kind of list.
struct SavedData
{
    enum class Status {
        unsupported, // a type without a cache entry: the "empty map"
        ok,          // fresh data, or empty data that the caller must download
        failed,      // a stamp or an entry that cannot be read: the caller gives up
    };

    Status status{Status::unsupported};
    QString key;     // where a new download is to be stored
    QByteArray raw;  // the entry as stored (UTF-8), when fresh (empty when stale or absent)
    QJsonArray list; // list kinds, when decoded: the cached array
    QByteArray text; // when decoded: m3u the playlist text, list kinds the JSON text
    BoxValue entry;  // from savedEntry: the entry, not read yet (empty when stale or absent)

    // True when the caller has to download (fresh or not, nothing usable is cached).
    bool needsDownload() const { return status == Status::ok && raw.isEmpty() && entry.isEmpty(); }
};

namespace CatalogueCache {

inline constexpr auto updateDateKey = "saved-content-update-date";
inline constexpr auto stampPattern = "yyyy-MM-dd HH";

// "saved-movies", "saved-series-categories", ... ; "" for a type without an entry.
QString savedDataKey(ContentsType type, bool categories);

// The seven catalogue entries of a playlist box, in the order they are cleared.
QStringList savedDataKeys();

// Decides for a whole load whether the playlist box's cached lists may be used: its stamp
// ("yyyy-MM-dd HH", the hour of the last fetch) is less than 24 hours old. The stamp is kept
// in the playlist box, so each playlist's lists age on their own, and copied to the core box.
// No stamp, an old one or one that does not read as a date gives false and stamps `now`.
bool decideFreshness(StorageRepository &storage, Box &box, const QDateTime &now);

// A load of the current playlist box with its freshness decided (API prefix left empty).
CatalogueLoad beginLoad(StorageRepository &storage, const QDateTime &now = QDateTime::currentDateTime());

// The entry of a kind in the load's box: empty data (to be downloaded) when the load is stale
// or the entry empty, otherwise the cached entry, decoded unless `decode` is false. `decode`
// false gives only `raw`, for callers that decode it themselves (off the UI thread, or with
// their own JSON reader); an entry that does not decode is then theirs to treat as a failure.
SavedData savedData(const CatalogueLoad &load, ContentsType type, bool categories, bool decode = true);

// Like savedData without decoding, but nothing is read: `entry` is to be read by the caller on a
// worker (a large entry is read from the box file). Its read fails when the entry no longer reads
// back as it was stored; the caller treats that as an entry that does not decode.
SavedData savedEntry(const CatalogueLoad &load, ContentsType type, bool categories);

// Reads an entry from savedEntry (on any thread): nothing, with a warning, when it no longer
// reads back as it was stored.
std::optional<QByteArray> readEntry(const BoxValue &entry);

// One entry looked up as a load of its own: beginLoad, then savedData. A type without an entry
// decides nothing and stamps nothing.
SavedData getSavedData(StorageRepository &storage, ContentsType type, bool categories,
                       const QDateTime &now = QDateTime::currentDateTime(), bool decode = true);

// Reload: empties the seven entries of the current playlist box; the stamp stays.
void clearLocalContentsData(StorageRepository &storage);

// The storage side of clearing all local data: the core box (stamp included) and every listed
// playlist's box are emptied; the parental PIN stays, it is a setting and not cached data. A box
// that cannot be opened or emptied does not stop the others; the answer holds one message per
// such box (empty when everything was cleared).
QCoro::Task<QStringList> clearAllLocalData(StorageRepository &storage, QStringList playlistIds);

// The playlist text as one JSON string value (quotes, backslash escapes) and back. Decoding
// gives nullopt for text that is not one JSON string.
QByteArray encodeJsonString(QByteArrayView utf8);
std::optional<QByteArray> decodeJsonString(QByteArrayView json);

} // namespace CatalogueCache
