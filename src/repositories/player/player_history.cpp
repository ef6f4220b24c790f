/*
 * Keeps the per-playlist history lists as comma-joined texts in StorageRepository, one key per
 * list and content type. Keys join a prefix with a type word, and a type without a word gives an
 * empty key. Readers treat that key as an empty list; the favourite and watched writers refuse it.
 * Entries are plain ids, or "id-position" for continue-watching, matched by the text before their
 * first dash. Each writer reads the whole list, changes it in memory and saves the joined text
 * back, with store exceptions reported as false.
 */
#include "repositories/player/player_history.h"

#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"

#include <cmath>
#include <exception>

namespace PlayerHistory {

namespace {

// Example: ("watched-", series) gives "watched-series"; any type not listed in the switch gives an
// empty key.
QString keyFor(const char *prefix, ContentsType type)
{
    const QString kind = [type] {
        switch (type) {
        case ContentsType::movie:
            return QStringLiteral("movies");
        case ContentsType::series:
            return QStringLiteral("series");
        case ContentsType::episod:
            return QStringLiteral("episods");
        case ContentsType::channel:
            return QStringLiteral("channels");
        default:
            return QString();
        }
    }();
    return kind.isEmpty() ? QString() : QLatin1String(prefix) + kind;
}

QString idOf(const QString &entry)
{
    // Example: "12-61.24" gives "12"; an entry without a dash is its own id.
    const qsizetype dash = entry.indexOf(QLatin1Char('-'));
    return dash < 0 ? entry : entry.left(dash);
}

// Store failures surface as exceptions from the box layer; the writers report them as false.
template <typename Change> bool guarded(Change change)
{
    // The lambda's own result passes through; only std::exception subclasses are turned into
    // false, anything else still propagates.
    try {
        return change();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

QString favoritesKey(ContentsType type)
{
    return keyFor("favorite-", type);
}

QString watchedKey(ContentsType type)
{
    return keyFor("watched-", type);
}

QString continueWatchingKey(ContentsType type)
{
    return type == ContentsType::episod ? QStringLiteral("continue-watch-episods")
                                        : QStringLiteral("continue-watch-movies");
}

namespace {

QStringList splitList(const QString &text)
{
    // Splitting an empty text would give one empty entry, so an empty text is turned into an empty
    // list first.
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char(','));
}

} // namespace

QStringList readList(const StorageRepository &storage, const QString &key)
{
    return key.isEmpty() ? QStringList() : splitList(storage.getStringData(key));
}

QStringList readList(const Box &box, const QString &key)
{
    return key.isEmpty() ? QStringList() : splitList(box.value(key));
}

QString positionEntry(const QString &id, double position)
{
    // Rounds to two decimals before formatting: 61.237 becomes 6123.7, rounds to 6124 and is
    // written as "61.24".
    const double rounded = std::round(position * 100.0) / 100.0;
    return id + QLatin1Char('-') + QString::number(rounded, 'f', 2);
}

double readPosition(const QStringList &entries, const QString &id)
{
    for (const QString &entry : entries) {
        if (idOf(entry) != id)
            continue;
        // The position follows the last dash, while the id stops at the first. Only the first
        // matching entry counts, and a text that is not a number reads as 0.0.
        const qsizetype dash = entry.lastIndexOf(QLatin1Char('-'));
        if (dash < 0)
            return 0.0;
        bool ok = false;
        const double value = QStringView(entry).mid(dash + 1).toDouble(&ok);
        return ok ? value : 0.0;
    }
    return 0.0;
}

double readPosition(const StorageRepository &storage, ContentsType type, const QString &id)
{
    return readPosition(readList(storage, continueWatchingKey(type)), id);
}

bool toggleFavorite(StorageRepository &storage, ContentsType type, const QString &id)
{
    const QString key = favoritesKey(type);
    if (key.isEmpty())
        return false;
    return guarded([&] {
        QStringList list = readList(storage, key);
        // An id already present has its first occurrence removed; a new id is appended at the end,
        // so favourites keep their adding order.
        const qsizetype at = list.indexOf(id);
        if (at >= 0)
            list.removeAt(at);
        else
            list.append(id);
        storage.saveStringData(key, list.join(QLatin1Char(',')));
        return true;
    });
}

bool markWatched(StorageRepository &storage, ContentsType type, const QString &id)
{
    const QString key = watchedKey(type);
    if (key.isEmpty())
        return false;
    return guarded([&] {
        QStringList list = readList(storage, key);
        // A re-watched item keeps its place.
        if (!list.contains(id)) {
            // New ids go to the front, so the list runs from the most recently started item.
            list.prepend(id);
            storage.saveStringData(key, list.join(QLatin1Char(',')));
        }
        return true;
    });
}

bool storePosition(StorageRepository &storage, ContentsType type, const QString &id, double position)
{
    // continueWatchingKey always returns a key, so unlike the other writers there is no empty-key
    // refusal here.
    const QString key = continueWatchingKey(type);
    return guarded([&] {
        QStringList list = readList(storage, key);
        // Only the first entry with this id is removed; the new entry then goes to the front,
        // keeping the list most recent first.
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (idOf(list.at(i)) == id) {
                list.removeAt(i);
                break;
            }
        }
        list.prepend(positionEntry(id, position));
        storage.saveStringData(key, list.join(QLatin1Char(',')));
        return true;
    });
}

} // namespace PlayerHistory
