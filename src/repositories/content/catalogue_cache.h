#pragma once

#include "shared/utils/contents_type.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>

class StorageRepository;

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
    QString raw;     // the entry as stored, when fresh (empty when stale or absent)
    QJsonArray list; // list kinds, when decoded: the cached array
    QByteArray text; // when decoded: m3u the playlist text, list kinds the JSON text

    // True when the caller has to download (fresh or not, nothing usable is cached).
    bool needsDownload() const { return status == Status::ok && raw.isEmpty(); }
};

namespace CatalogueCache {

inline constexpr auto updateDateKey = "saved-content-update-date";
inline constexpr auto stampPattern = "yyyy-MM-dd HH";

// "saved-movies", "saved-series-categories", ... ; "" for a type without an entry.
QString savedDataKey(ContentsType type, bool categories);

// The seven catalogue entries of a playlist box, in the order they are cleared.
QStringList savedDataKeys();

// Looks the entry up and applies the shared hourly stamp of the core box: no stamp, a stamp 24
// hours old or more, or an empty entry re-stamps with `now` and gives empty data; otherwise the
// cached entry is decoded. `decode` false gives only `raw`, for callers that decode it
// themselves (off the UI thread, or with their own JSON reader); an entry that does not
// decode is then theirs to treat as a failure.
SavedData getSavedData(StorageRepository &storage, ContentsType type, bool categories,
                       const QDateTime &now = QDateTime::currentDateTime(), bool decode = true);

// Reload: empties the seven entries of the current playlist box; the stamp stays.
void clearLocalContentsData(StorageRepository &storage);

// The storage side of clearing all local data: the core box (stamp included) and every listed
// playlist's box are emptied. Throws when a box cannot be opened.
QCoro::Task<> clearAllLocalData(StorageRepository &storage, QStringList playlistIds);

// The playlist text as one JSON string value (quotes, backslash escapes) and back. Decoding
// gives nullopt for text that is not one JSON string.
QString encodeJsonString(QByteArrayView utf8);
std::optional<QByteArray> decodeJsonString(QByteArrayView json);

} // namespace CatalogueCache
