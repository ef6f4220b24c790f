#pragma once

#include "shared/utils/contents_type.h"

#include <QString>
#include <QStringList>

class Box;
class StorageRepository;

// The per-playlist history lists: favourites, started items and continue-watching positions,
// each one text of entries joined with ",".
namespace PlayerHistory {

// "favorite-movies", ... ; "" for a type without a list.
QString favoritesKey(ContentsType type);
// "watched-movies", ... ; "" for a type without a list.
QString watchedKey(ContentsType type);
// "continue-watch-episods" for episodes, "continue-watch-movies" for every other type.
QString continueWatchingKey(ContentsType type);

// The entries under a key; a missing key or an empty text gives an empty list.
QStringList readList(const StorageRepository &storage, const QString &key);
// The same from a given playlist box.
QStringList readList(const Box &box, const QString &key);

// "<id>-<position with two decimals>".
QString positionEntry(const QString &id, double position);

// The position of the first entry whose part before its first "-" is the id; 0.0 when none.
double readPosition(const QStringList &entries, const QString &id);
double readPosition(const StorageRepository &storage, ContentsType type, const QString &id);

// The three writers; false when the type has no list or the store refused the write.
bool toggleFavorite(StorageRepository &storage, ContentsType type, const QString &id);
bool markWatched(StorageRepository &storage, ContentsType type, const QString &id);
bool storePosition(StorageRepository &storage, ContentsType type, const QString &id, double position);

} // namespace PlayerHistory
