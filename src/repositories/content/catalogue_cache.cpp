/*
 * Reads and clears catalogue data kept under fixed keys in a playlist box, gated by a one-day
 * freshness stamp. beginLoad opens the box and decides freshness once, writing a new stamp when
 * the old one is missing or a day old. savedEntry and savedData read values from that load only
 * when it was fresh, and savedData can decode them: M3U text as a JSON string, the other types as
 * a JSON array. The JSON string encoder and decoder for that M3U text are here too, as are
 * clearing helpers that keep the lock code across a full wipe.
 */
#include "repositories/content/catalogue_cache.h"

#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/logging.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <utility>

#include <exception>

namespace CatalogueCache {

namespace {

// One day: 24 * 60 * 60 = 86400 seconds.
constexpr qint64 freshSeconds = 24 * 60 * 60;

// Writes one code point as 1 to 4 UTF-8 bytes; callers pass at most 0x10FFFF. For example, 0xE9
// takes the two-byte branch and yields C3 A9.
void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xC0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(char(0xE0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    } else {
        out.append(char(0xF0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3F)));
        out.append(char(0x80 | ((code >> 6) & 0x3F)));
        out.append(char(0x80 | (code & 0x3F)));
    }
}

// Reads exactly four hex digits of either case from p. Returns nothing when fewer than four bytes
// remain before end or any byte is not hex. For example, "00e9" gives 0xE9.
std::optional<char32_t> hex4(const char *p, const char *end)
{
    if (end - p < 4)
        return std::nullopt;
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= char32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= char32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= char32_t(c - 'A' + 10);
        else
            return std::nullopt;
    }
    return value;
}

} // namespace

// M3U data has no category list, so categories is ignored for it. Any other type gets an empty
// key, which callers treat as nothing saved.
QString savedDataKey(ContentsType type, bool categories)
{
    switch (type) {
    case ContentsType::movie:
        return categories ? QStringLiteral("saved-movie-categories") : QStringLiteral("saved-movies");
    case ContentsType::series:
        return categories ? QStringLiteral("saved-series-categories") : QStringLiteral("saved-series");
    case ContentsType::channel:
        return categories ? QStringLiteral("saved-channel-categories") : QStringLiteral("saved-channels");
    case ContentsType::m3u:
        return QStringLiteral("saved-m3u-data");
    default:
        return {};
    }
}

// Every key savedDataKey can return, in one list for clearing.
QStringList savedDataKeys()
{
    return {QStringLiteral("saved-movie-categories"),
            QStringLiteral("saved-series-categories"),
            QStringLiteral("saved-channel-categories"),
            QStringLiteral("saved-movies"),
            QStringLiteral("saved-series"),
            QStringLiteral("saved-channels"),
            QStringLiteral("saved-m3u-data")};
}

bool decideFreshness(StorageRepository &storage, Box &box, const QDateTime &now)
{
    const QString stampKey = QLatin1String(updateDateKey);
    const QString pattern = QLatin1String(stampPattern);
    // A missing or unparsable stamp gives an invalid time and counts as stale.
    const QDateTime stampTime = QDateTime::fromString(box.value(stampKey), pattern);
    // A clock set back before the stamp gives a negative age and keeps the cache fresh.
    if (stampTime.isValid() && stampTime.secsTo(now) < freshSeconds)
        return true;
    // A stale load restamps at now in both the box and the core data. With a stamp at 10:00, a
    // load at 09:00 the next day is 82800 s old and fresh; at 10:00 it is 86400 s old and
    // restamped.
    const QString stamp = now.toString(pattern);
    box.put(stampKey, stamp);
    storage.saveCoreData(stampKey, stamp);
    return false;
}

CatalogueLoad beginLoad(StorageRepository &storage, const QDateTime &now)
{
    CatalogueLoad load;
    load.box = storage.playlistBox();
    // Freshness is decided once per load, so every entry read from it agrees.
    load.fresh = decideFreshness(storage, *load.box, now);
    return load;
}

SavedData savedEntry(const CatalogueLoad &load, ContentsType type, bool categories)
{
    SavedData result;
    result.key = savedDataKey(type, categories);
    // Unknown types keep the default status and no entry.
    if (result.key.isEmpty())
        return result;
    result.status = SavedData::Status::ok;
    // A stale or box-less load gives status ok with an empty entry: nothing saved, not a failure.
    if (load.fresh && load.box)
        result.entry = load.box->valueOf(result.key);
    return result;
}

std::optional<QByteArray> readEntry(const BoxValue &entry)
{
    QString error;
    std::optional<QByteArray> read = entry.read(&error);
    // A read failure is logged here; the caller only sees the missing value.
    if (!read)
        qCWarning(lcCatalogue, "%s", qPrintable(error));
    return read;
}

SavedData savedData(const CatalogueLoad &load, ContentsType type, bool categories, bool decode)
{
    SavedData result = savedEntry(load, type, categories);
    if (result.entry.isEmpty())
        return result;
    // The entry is moved out, so the result carries only the bytes and their decoded forms.
    const std::optional<QByteArray> read = readEntry(std::exchange(result.entry, BoxValue()));
    if (!read) {
        result.status = SavedData::Status::failed;
        return result;
    }
    const QByteArray cached = *read;
    // An empty value is not a failure: the status stays ok, with no raw bytes.
    if (cached.isEmpty())
        return result;

    result.raw = cached;
    // Callers that only want the bytes stop here, with no parsing.
    if (!decode)
        return result;
    // M3U text is stored as one JSON string. A failed decode clears raw, so a failed result
    // carries no data.
    if (type == ContentsType::m3u) {
        std::optional<QByteArray> text = decodeJsonString(cached);
        if (!text) {
            result.status = SavedData::Status::failed;
            result.raw.clear();
            return result;
        }
        result.text = std::move(*text);
        return result;
    }
    result.text = cached;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.text, &error);
    // Valid JSON that is not an array fails too, and text and raw are both cleared.
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        result.status = SavedData::Status::failed;
        result.text.clear();
        result.raw.clear();
        return result;
    }
    result.list = document.array();
    return result;
}


SavedData getSavedData(StorageRepository &storage, ContentsType type, bool categories, const QDateTime &now,
                       bool decode)
{
    // Checking the key first keeps an unknown type from opening the box and possibly writing a new
    // stamp.
    if (savedDataKey(type, categories).isEmpty())
        return SavedData{};
    return savedData(beginLoad(storage, now), type, categories, decode);
}

void clearLocalContentsData(StorageRepository &storage)
{
    // Each key is overwritten with an empty string rather than removed.
    for (const QString &key : savedDataKeys())
        storage.saveStringData(key, QString());
}

QCoro::Task<QStringList> clearAllLocalData(StorageRepository &storage, QStringList playlistIds)
{
    const QString lockKey = QStringLiteral("lock-code");
    // The lock code is read before any clearing and written back afterwards, so it outlasts the
    // wipe.
    const QString lockCode = storage.getCoreData(lockKey);
    // The core box is cleared alongside; the playlist boxes one by one. The core clear is
    // awaited whatever happened to the others, so its task never dies half-way.
    QCoro::Task<> core = storage.clearCoreData();
    // Exception messages are gathered and returned instead of rethrown.
    QStringList failures;
    // Boxes are cleared one after another; a failure does not stop the rest.
    for (const QString &id : playlistIds) {
        try {
            co_await storage.clearPlaylistBox(id);
        } catch (const std::exception &error) {
            failures << QString::fromUtf8(error.what());
        }
    }
    try {
        co_await core;
    } catch (const std::exception &error) {
        failures << QString::fromUtf8(error.what());
    }
    // The lock code is restored even when some clears failed; an empty code is not written.
    if (!lockCode.isEmpty())
        storage.saveCoreData(lockKey, lockCode);
    co_return failures;
}

// Wraps UTF-8 bytes in quotes, escaping quote, backslash and control bytes. Bytes from 0x80 up
// pass through unchanged, so multi-byte characters stay whole.
QByteArray encodeJsonString(QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    // Room for the text, about one escape per 16 bytes, and the two quotes.
    out.reserve(utf8.size() + utf8.size() / 16 + 2);
    out.append('"');
    const char *p = utf8.data();
    const char *end = p + utf8.size();
    while (p < end) {
        // Copy runs that need no escape in one go.
        const char *run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        const char c = *p++;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        // Only bytes below 0x20 reach here, so the high hex digit is 0 or 1: byte 0x01 becomes a
        // u0001 escape.
        default:
            out.append("\\u00");
            out.append(hex[(c >> 4) & 0xF]);
            out.append(hex[c & 0xF]);
        }
    }
    out.append('"');
    return out;
}

// Reverses encodeJsonString and also accepts the slash and u escapes. Returns nothing when the
// outer quotes are missing, a bare quote or control byte appears inside, or an escape is cut
// short, unknown or has fewer than four hex digits. A text of just two quotes gives an empty
// array, not nothing.
std::optional<QByteArray> decodeJsonString(QByteArrayView json)
{
    if (json.size() < 2 || json.front() != '"' || json.back() != '"')
        return std::nullopt;
    const char *p = json.data() + 1;
    // end points at the closing quote, which is never read as content.
    const char *end = json.data() + json.size() - 1;
    QByteArray out;
    out.reserve(json.size());
    while (p < end) {
        const char *run = p;
        // Bytes from 0x80 up are copied unchanged.
        while (p < end && *p != '\\' && *p != '"' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        if (*p != '\\')
            return std::nullopt; // a bare quote or control character
        // A backslash right before the closing quote is rejected.
        if (++p == end)
            return std::nullopt;
        const char c = *p++;
        switch (c) {
        case '"':
            out.append('"');
            break;
        case '\\':
            out.append('\\');
            break;
        case '/':
            out.append('/');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        case 't':
            out.append('\t');
            break;
        case 'b':
            out.append('\b');
            break;
        case 'f':
            out.append('\f');
            break;
        case 'u': {
            std::optional<char32_t> code = hex4(p, end);
            if (!code)
                return std::nullopt;
            p += 4;
            // A high surrogate followed by a low one combines: D83D and DE00 give 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600.
            if (*code >= 0xD800 && *code < 0xDC00) {
                // A surrogate pair spells one character beyond the basic plane.
                if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    const std::optional<char32_t> low = hex4(p + 2, end);
                    if (low && *low >= 0xDC00 && *low < 0xE000) {
                        p += 6;
                        appendUtf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
                        break;
                    }
                }
                // A high surrogate without a low one becomes U+FFFD; whatever followed it is
                // decoded on the next pass.
                appendUtf8(out, 0xFFFD);
            } else if (*code >= 0xDC00 && *code < 0xE000) {
                // A low surrogate on its own also becomes U+FFFD.
                appendUtf8(out, 0xFFFD);
            } else {
                appendUtf8(out, *code);
            }
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

} // namespace CatalogueCache
