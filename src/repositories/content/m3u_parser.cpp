/*
 * Turns M3U playlist text into a catalogue of movies, series with their seasons and episodes,
 * channels, and the categories of each. parseM3uText cuts a large text at entry marks into parts
 * and runs one PartParser per part on a small pool of threads. Each part has its own arena and its
 * own CategoryIndex tables, keyed by views into the text. The parts are then merged in order:
 * entry indexes are shifted, and a series run split at a boundary is joined. Records keep 32-bit
 * offsets into the text held by an M3uStore instead of copies; history marks and pseudo-categories
 * are applied after the merge, and the coroutines at the end fetch the text and run the parse on a
 * worker.
 */
#include "repositories/content/m3u_parser.h"
#include "repositories/content/xmltv_guide.h"

#include "repositories/content/catalogue_cache.h"
#include "repositories/content/m3u_catchup.h"
#include "repositories/content/m3u_scan.h"
#include "repositories/content/m3u_store.h"
#include "repositories/player/player_history.h"
#include "repositories/storage/box_store.h"
#include "repositories/storage/storage_repository.h"
#include "shared/net/http_client.h"
#include "shared/utils/stream_address.h"

#include <QCoroFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Bytes = std::string_view;

// Texts below this size are parsed in one piece on the calling thread.
constexpr qsizetype partedFrom = qsizetype(4) << 20;
// Parts handed out per thread: with more parts than threads, a thread that finishes early picks up
// more of the remaining parts.
constexpr int partsPerThread = 4;
// Cap on threads, used both for the automatic part count and for the worker pool in parseM3uText.
constexpr int mostThreads = 8;

QString toQString(Bytes bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Strips ASCII whitespace from both ends, so blanks or a carriage return around the title do not
// end up in a record's name.
Bytes trimmed(Bytes text)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The title after the #EXTINF line's first comma that is not inside a quoted attribute value;
// the title itself may hold commas ("News, Weather").
Bytes titleAfterComma(Bytes line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A quote toggles the state, so a comma inside tvg-name="A, B" is passed over; an
        // unmatched quote hides every later comma, and the result is an empty title.
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            return trimmed(line.substr(i + 1));
    }
    // No unquoted comma gives an empty title, which offset() turns into offset 0 with size 0.
    return {};
}

Bytes beforeFirstComma(Bytes group)
{
    // Keeps only the text before the first comma, e.g. "Sports,HD" gives "Sports"; a group without
    // a comma is used whole.
    const size_t comma = group.find(',');
    return comma == Bytes::npos ? group : group.substr(0, comma);
}

// Position of the first "S" followed by two digits, or npos.
size_t seasonCodeAt(Bytes name)
{
    // Tries each 'S' in turn: in "SHOW S01E01" the S at the start is followed by 'H', so the
    // search moves on to the S before "01".
    for (size_t at = name.find('S'); at != Bytes::npos; at = name.find('S', at + 1)) {
        if (at + 2 < name.size() && isDigit(name[at + 1]) && isDigit(name[at + 2]))
            return at;
    }
    return Bytes::npos;
}

// History lists join their entries with "," and episode keys use "-": neither may be in an id.
void seriesIdOf(Bytes seriesName, std::string &out)
{
    // Drops blanks, '-' and ','; e.g. "My Show - " gives "MyShow", so names that differ only in
    // this punctuation share one id.
    out.clear();
    for (char c : seriesName) {
        if (c != ' ' && c != '-' && c != ',')
            out.push_back(c);
    }
}

quint64 loadWord(const char *p)
{
    // memcpy loads eight bytes with no alignment needed; callers make sure eight bytes exist from
    // p.
    quint64 word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Equality and hashing of the short keys of categories, inline: a library call per lookup
// costs more than the comparison. Reads stay inside the key.
bool sameKey(Bytes a, Bytes b)
{
    const size_t size = a.size();
    if (size != b.size())
        return false;
    // Keys under eight bytes cannot take a full word load, so they are compared byte by byte.
    if (size < 8)
        return std::equal(a.begin(), a.end(), b.begin());
    // For a 12-byte key the loop compares bytes 0–7 and the final load compares bytes 4–11. The
    // overlap checks some bytes twice but never reads past the end. An 8-byte key skips the loop
    // and is compared by the final load alone.
    for (size_t at = 0; at + 8 < size; at += 8) {
        if (loadWord(a.data() + at) != loadWord(b.data() + at))
            return false;
    }
    return loadWord(a.data() + size - 8) == loadWord(b.data() + size - 8);
}

quint64 keyHash(Bytes key)
{
    // The size seeds the hash. Keys of eight bytes or more hash only their first and last eight
    // bytes, so keys that differ only in the middle collide; sameKey tells them apart during the
    // probe.
    quint64 hash = key.size() * 0x9E3779B97F4A7C15ull;
    if (key.size() >= 8) {
        hash ^= loadWord(key.data()) * 0xC2B2AE3D27D4EB4Full;
        hash ^= loadWord(key.data() + key.size() - 8) * 0x165667B19E3779F9ull;
    } else {
        // Short keys fold in every byte, multiplying after each one.
        for (char c : key)
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    // Folding the high bits down matters because the slot is chosen from the low bits of the hash
    // alone.
    return hash ^ (hash >> 29);
}

// Categories of one kind in one part, found by their key without building a text per lookup:
// an open-addressed table whose slots keep the whole hash, so a miss rarely compares keys.
class CategoryIndex
{
public:
    // The table starts at 64 slots and only ever doubles, so its size stays a power of two and
    // hash & (size - 1) is always a valid slot. The ids deque is shared by the part's three
    // indexes.
    CategoryIndex(CategoryList &list, std::deque<QString> &ids) : m_list(list), m_ids(ids), m_slots(64) {}

    // The id text of the category with this key, appended (id and title the key) when new.
    const QString *idFor(Bytes key)
    {
        // Playlists list a group's entries together: the last key usually matches.
        if (m_lastId && sameKey(m_lastKey, key))
            return m_lastId;
        // Linear probing walks from the home slot until it reaches an empty slot (key absent) or a
        // slot with an equal hash and key. The stored hash is compared first, so most non-matching
        // slots cost no key comparison. The half-full limit keeps an empty slot in the table, so
        // the walk always ends.
        const quint64 hash = keyHash(key);
        size_t at = hash & (m_slots.size() - 1);
        while (m_slots[at].id && !(m_slots[at].hash == hash && sameKey(m_slots[at].key, key)))
            at = (at + 1) & (m_slots.size() - 1);
        if (!m_slots[at].id) {
            // A deque keeps existing elements in place when it grows at the end, so the QString
            // pointers kept in slots and returned to callers stay valid for the whole part.
            const QString &id = m_ids.emplace_back(toQString(key));
            // The group text is both the new category's id and its title; categories are appended
            // in the order their keys are first seen.
            m_list.append(CategoryModel::make(id, id));
            m_slots[at] = {hash, key, &id};
            // Grows once more than half the slots are used; e.g. the 33rd key in 64 slots doubles
            // the table to 128.
            if (++m_count * 2 > m_slots.size())
                grow();
            m_lastKey = key;
            m_lastId = &id;
            return m_lastId;
        }
        m_lastKey = key;
        m_lastId = m_slots[at].id;
        return m_lastId;
    }

private:
    struct Slot
    {
        quint64 hash{0};
        Bytes key; // points into the playlist text, which outlives the parse
        const QString *id{nullptr};
    };

    // Reinserts the occupied slots into twice as many slots using the stored hashes. Keys are
    // neither rehashed nor compared, because every stored key is already distinct.
    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (!slot.id)
                continue;
            size_t at = slot.hash & (m_slots.size() - 1);
            while (m_slots[at].id)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }

    CategoryList &m_list;
    std::deque<QString> &m_ids;
    std::vector<Slot> m_slots;
    // Occupied slots, checked against half the slot count after each insertion.
    size_t m_count{0};
    // Key and id of the last lookup: a run of entries in the same group skips hashing entirely.
    Bytes m_lastKey;
    const QString *m_lastId{nullptr};
};

// One part of the text, from an entry mark to the next part's: its lists, with categories in
// the order first seen and entry indexes counted from the part's start.
class PartParser
{
public:
    PartParser(M3uPart &part, M3uArena &arena, M3uCatalogue &out, const M3uCatchUp::Info &catchUp)
        : m_part(part), m_arena(arena), m_out(out), m_catchUp(catchUp),
          m_movieCategories(out.movieCategories, part.categoryIds),
          m_seriesCategories(out.seriesCategories, part.categoryIds),
          m_channelCategories(out.channelCategories, part.categoryIds)
    {}

    void run(const char *from, const char *end)
    {
        // The reservations guess one movie per 256 bytes and one channel per 512; they only set
        // the lists' starting capacity.
        const qsizetype guess = (end - from) / 256;
        m_out.movies.reserve(guess);
        m_out.channels.reserve(guess / 2);
        const M3uEntryScanner scan = m3uEntryScanner();
        // Each scanner call fills up to 256 entries and moves `from` past what it read, so the
        // loop ends once `from` reaches `end`.
        M3uScannedEntry batch[256];
        // Every scanned entry, skipped ones included, takes an index. Indexes within a part are
        // therefore contiguous, and merge can shift them by the entry counts of earlier parts.
        int index = 0;
        while (from < end) {
            const size_t count = scan(m_part.text, from, end, batch, std::size(batch), &from);
            for (size_t i = 0; i < count; ++i)
                entry(index++, batch[i]);
        }
        m_out.entryCount = index;
    }

private:
    Bytes bytes(uint32_t at, uint32_t size) const { return Bytes(m_part.text + at, size); }

    void entry(int index, const M3uScannedEntry &scanned)
    {
        // The checks run in this order, so a skipped entry is reported under the first reason that
        // applies. Only entries with a complete line and a non-empty network address become
        // records.
        if (!(scanned.flags & M3uScannedEntry::lineComplete))
            return skip(index, M3uSkipReason::singleLine);
        if (scanned.addressSize == 0)
            return skip(index, M3uSkipReason::emptyAddress);
        if (!StreamAddress::isNetworkStream(
                QByteArrayView(m_part.text + scanned.address, scanned.addressSize)))
            return skip(index, M3uSkipReason::notHttp);

        M3uEntry record;
        record.part = &m_part;
        record.index = index;
        record.nameAt = scanned.value[M3uScannedEntry::name];
        record.nameSize = scanned.valueSize[M3uScannedEntry::name];
        // Without a name value from the scanner, the name falls back to the title after the line's
        // first unquoted comma.
        if (record.nameSize == 0) {
            Bytes line0 = bytes(scanned.line, scanned.lineEnd - scanned.line);
            if (!line0.empty() && line0.back() == '\r')
                line0.remove_suffix(1);
            const Bytes title = titleAfterComma(line0);
            record.nameAt = offset(title);
            record.nameSize = static_cast<quint32>(title.size());
        }
        record.logoAt = scanned.value[M3uScannedEntry::logo];
        record.logoSize = scanned.valueSize[M3uScannedEntry::logo];
        record.addressAt = scanned.address;
        record.addressSize = scanned.addressSize;
        Bytes group = bytes(scanned.value[M3uScannedEntry::group], scanned.valueSize[M3uScannedEntry::group]);
        // A missing group becomes the literal "Uncategorized". The literal has static storage, so
        // the key view kept in the category slots stays valid.
        if (group.empty())
            group = "Uncategorized";

        // The scanner's flags choose the kind: movie first, then series, and anything else is a
        // channel. Movies key their categories by the whole group text; series and channels key
        // them by the text before its first comma.
        if (scanned.flags & M3uScannedEntry::movie) {
            record.kind = M3uEntry::Kind::movie;
            record.category = m_movieCategories.idFor(group);
            m_out.movies.append(make<ContentModel>(record));
        } else if (scanned.flags & M3uScannedEntry::series) {
            episod(index, record, bytes(record.nameAt, record.nameSize), beforeFirstComma(group));
        } else {
            record.kind = M3uEntry::Kind::channel;
            record.category = m_channelCategories.idFor(beforeFirstComma(group));
            ChannelPtr channel = make<ChannelModel>(record);
            // Only lines that name a catch-up are read for it; the others take the header's.
            if (memmem(m_part.text + scanned.line, scanned.lineEnd - scanned.line, "catchup", 7))
                channel->tvArchived = M3uCatchUp::archived(record, m_catchUp);
            else if (m_catchUp.isSet())
                channel->tvArchived = m_headerPlays.has_value()
                                          ? *m_headerPlays
                                          : M3uCatchUp::canPlay(m_catchUp, record.address());
            m_out.channels.append(std::move(channel));
        }
    }

    void episod(int index, M3uEntry &record, Bytes name, Bytes categoryKey)
    {
        const size_t codeAt = seasonCodeAt(name);
        if (codeAt == Bytes::npos)
            return skip(index, M3uSkipReason::noSeasonCode);
        // codeAt is kept relative to the name, so sameSeriesRun can later rebuild the series name
        // from nameAt and codeAt alone.
        record.codeAt = static_cast<quint32>(codeAt);
        record.category = m_seriesCategories.idFor(categoryKey);
        const Bytes seriesName = name.substr(0, codeAt);
        // The two digits give 0 to 99, e.g. "S07" gives 7; this range matches the 100 cached
        // season texts and titles.
        const int seasonNumber = (name[codeAt + 1] - '0') * 10 + (name[codeAt + 2] - '0');

        // Episodes group into series by runs of the same series id.
        if (!m_currentSeries || !sameSeries(seriesName)) {
            // The series record is a copy of its first episode's entry with only the kind changed,
            // so it shares that episode's name, logo, address and category.
            M3uEntry series = record;
            series.kind = M3uEntry::Kind::series;
            ContentPtr made = make<ContentModel>(series);
            m_currentSeries = made.get();
            m_out.series.append(std::move(made));
            m_currentSeriesName = seriesName;
            seriesIdOf(seriesName, m_currentSeriesId);
            // Reset so that the first episode of a new series always opens a season.
            m_lastSeasonNumber = -1;
        }
        // A season is appended whenever the number differs from the previous episode's in this
        // run, so seasons follow the order in which their episodes appear.
        if (m_lastSeasonNumber != seasonNumber) {
            m_currentSeries->seasons.append(
                SeasonModel::fromM3u(seasonTitle(seasonNumber), seasonText(seasonNumber)));
            m_lastSeasonNumber = seasonNumber;
        }
        record.kind = M3uEntry::Kind::episod;
        m_currentSeries->episods.append(make<EpisodModel>(record));
    }

    bool sameSeries(Bytes seriesName)
    {
        // Equal raw bytes need no id. Otherwise names that reduce to the same id, e.g. "A B " and
        // "AB ", continue the run; the buffer is reused so each episode costs no allocation.
        if (sameKey(seriesName, m_currentSeriesName))
            return true;
        seriesIdOf(seriesName, m_seriesIdBuffer);
        return m_seriesIdBuffer == m_currentSeriesId;
    }

    template <typename Record> std::shared_ptr<Record> make(const M3uEntry &entry)
    {
        // Each model and its shared control block are allocated from this part's arena.
        return std::allocate_shared<Record>(M3uAllocator<Record>(&m_arena), entry);
    }

    quint32 offset(Bytes text) const
    {
        // An empty view may not point into the text, so it maps to offset 0 with size 0.
        return text.empty() ? 0 : static_cast<quint32>(text.data() - m_part.text);
    }

    void skip(int index, M3uSkipReason reason) { m_out.skipped.append({index, reason}); }

    const QString &seasonText(int number)
    {
        // Each season text is made once per number within a part and reused afterwards; a null
        // QString marks a number not made yet.
        QString &text = m_seasonTexts[number];
        if (text.isNull())
            text = QString::number(number);
        return text;
    }

    const QString &seasonTitle(int number)
    {
        QString &text = m_seasonTitles[number];
        if (text.isNull())
            text = QStringLiteral("Season ") + QString::number(number);
        return text;
    }

    M3uPart &m_part;
    M3uArena &m_arena;
    M3uCatalogue &m_out;
    const M3uCatchUp::Info &m_catchUp; // the header's defaults
    // Computed once from the header defaults. It must stay declared after m_catchUp, because
    // members are initialised in declaration order.
    const std::optional<bool> m_headerPlays{M3uCatchUp::canPlayAny(m_catchUp)};
    CategoryIndex m_movieCategories;
    CategoryIndex m_seriesCategories;
    CategoryIndex m_channelCategories;
    // The series the current run of episodes is added to; it is owned by m_out.series.
    ContentModel *m_currentSeries{nullptr};
    // Raw name bytes before the season code, used for the fast comparison in sameSeries.
    Bytes m_currentSeriesName;
    std::string m_currentSeriesId;
    std::string m_seriesIdBuffer;
    int m_lastSeasonNumber{-1};
    QString m_seasonTexts[100];
    QString m_seasonTitles[100];
};

// Where the parts start: entry marks near even shares of the text, then the text's end.
std::vector<const char *> partStarts(const char *first, const char *end, int parts)
{
    std::vector<const char *> starts{first};
    const qsizetype size = end - first;
    for (int i = 1; i < parts; ++i) {
        // Aims at even shares: e.g. 100 bytes in 4 parts aim at 25, 50 and 75, and each aim moves
        // on to the next entry mark. The max keeps each search past the previous start, so the
        // starts strictly increase.
        const char *near = std::max(first + size * i / parts, starts.back() + 1);
        const char *mark = m3uNextEntryMark(near, end);
        // With no mark after the aim, the loop stops early, so fewer parts than asked can come
        // back; the last start is always `end`.
        if (mark == end)
            break;
        starts.push_back(mark);
    }
    starts.push_back(end);
    return starts;
}

// Adds a part's categories whose ids are not seen yet. This keeps the order in which they are
// first named, part by part.
void appendCategories(CategoryList &into, QSet<QString> &seen, const CategoryList &part)
{
    for (const CategoryModel &category : part) {
        if (!seen.contains(category.id)) {
            seen.insert(category.id);
            into.append(category);
        }
    }
}

// A series run cut by a part boundary continues in the next part's first series.
void joinSeries(ContentModel &into, ContentModel &from)
{
    // If the cut fell inside a season, the second half's opening season repeats the last one, so
    // that season is dropped and only its episodes are added.
    qsizetype firstSeason = 0;
    if (!into.seasons.isEmpty() && !from.seasons.isEmpty() &&
        into.seasons.last().number == from.seasons.first().number)
        firstSeason = 1;
    into.seasons.append(from.seasons.mid(firstSeason));
    into.episods.append(from.episods);
}

// Whether two series records are one run, by the rule of the single pass: the id bytes. Their
// id texts may be equal when the bytes are not (invalid UTF-8 reads as U+FFFD).
bool sameSeriesRun(const ContentModel &a, const ContentModel &b)
{
    const M3uEntry *first = a.entry();
    const M3uEntry *second = b.entry();
    std::string firstId;
    std::string secondId;
    seriesIdOf(Bytes(first->part->text + first->nameAt, first->codeAt), firstId);
    seriesIdOf(Bytes(second->part->text + second->nameAt, second->codeAt), secondId);
    return firstId == secondId;
}

// The parts' lists as one catalogue, as a single pass over the whole text gives them.
M3uCatalogue merge(std::vector<M3uCatalogue> &parts)
{
    // Marked loaded even when every part is empty, because the text was had.
    M3uCatalogue out;
    out.loaded = true;
    qsizetype movies = 0;
    qsizetype channels = 0;
    for (const M3uCatalogue &part : parts) {
        movies += part.movies.size();
        channels += part.channels.size();
    }
    out.movies.reserve(movies);
    out.channels.reserve(channels);
    QSet<QString> movieCategories;
    QSet<QString> seriesCategories;
    QSet<QString> channelCategories;
    for (M3uCatalogue &part : parts) {
        // Part-local skip indexes are shifted by the entries of earlier parts: e.g. index 2 in a
        // part after one of 1000 entries becomes 1002.
        for (M3uSkip skip : part.skipped)
            out.skipped.append({out.entryCount + skip.index, skip.reason});
        out.entryCount += part.entryCount;
        appendCategories(out.movieCategories, movieCategories, part.movieCategories);
        appendCategories(out.seriesCategories, seriesCategories, part.seriesCategories);
        appendCategories(out.channelCategories, channelCategories, part.channelCategories);
        out.movies.append(std::move(part.movies));
        out.channels.append(std::move(part.channels));
        // Only the last series merged so far and the part's first series can be one run cut at the
        // boundary.
        qsizetype firstSeries = 0;
        if (!out.series.isEmpty() && !part.series.isEmpty() &&
            sameSeriesRun(*out.series.last(), *part.series.first())) {
            joinSeries(*out.series.last(), *part.series.first());
            firstSeries = 1;
        }
        out.series.append(part.series.mid(firstSeries));
        // The moved-from part is reset so its remaining lists are freed early.
        part = M3uCatalogue();
    }
    return out;
}

// Entry indexes among a history list's ids (M3U ids are entry indexes in decimal).
QSet<int> entryIndexes(const QSet<QString> &ids)
{
    QSet<int> indexes;
    for (const QString &id : ids) {
        // Only canonical non-negative decimals count: "12" gives 12, while "012" and "12a" fail
        // the round trip through QString::number, and "-3" fails the sign check.
        bool ok = false;
        const int index = id.toInt(&ok);
        if (ok && index >= 0 && QString::number(index) == id)
            indexes.insert(index);
    }
    return indexes;
}

template <typename Record> int entryIndexOf(const Record &record)
{
    // Records without an entry get -1, which entryIndexes never puts in a set.
    const M3uEntry *entry = record.entry();
    return entry ? entry->entryIndex() : -1;
}

template <typename List>
void markByIndex(const List &records, const QSet<QString> &favorites, const QSet<QString> &watched)
{
    // With both lists empty, the records are left untouched.
    if (favorites.isEmpty() && watched.isEmpty())
        return;
    const QSet<int> liked = entryIndexes(favorites);
    const QSet<int> seen = entryIndexes(watched);
    for (const auto &record : records) {
        const int index = entryIndexOf(*record);
        // Both marks are assigned, not just set to true, so each record ends with exactly its
        // membership in the lists.
        record->liked = liked.contains(index);
        record->watched = seen.contains(index);
    }
}

// The favourite and watched marks of the current playlist's history, by id.
void markHistory(M3uCatalogue &out, const M3uHistory &history)
{
    markByIndex(out.movies, history.favoriteMovies, history.watchedMovies);
    markByIndex(out.channels, history.favoriteChannels, history.watchedChannels);
    const bool seriesMarks = !history.favoriteSeries.isEmpty() || !history.watchedSeries.isEmpty();
    const bool episodMarks = !history.favoriteEpisods.isEmpty() || !history.watchedEpisods.isEmpty();
    if (!seriesMarks && !episodMarks)
        return;
    for (const ContentPtr &series : std::as_const(out.series)) {
        // Series are matched by their id text, and episodes by the key "<series id>-<entry
        // index>", the form in which the history lists store them.
        const QString id = series->id();
        if (seriesMarks) {
            series->liked = history.favoriteSeries.contains(id);
            series->watched = history.watchedSeries.contains(id);
        }
        if (!episodMarks)
            continue;
        for (const EpisodPtr &episod : std::as_const(series->episods)) {
            const QString key = id + QLatin1Char('-') + QString::number(entryIndexOf(*episod));
            episod->liked = history.favoriteEpisods.contains(key);
            episod->watched = history.watchedEpisods.contains(key);
        }
    }
}

// The entry errors are console lines of their own, not a logging category: they show whatever
// the logging is set to.
void logEntryError(int index, M3uSkipReason reason)
{
    const QByteArray text = m3uSkipReasonText(reason).toUtf8();
    std::fprintf(stderr, "parsing m3u error %d, %s\n", index, text.constData());
}

QString joined(const QString &first, const QString &second)
{
    return first + QLatin1Char(' ') + second;
}

void addPseudoCategories(M3uCatalogue &out, const M3uWords &words)
{
    // Pseudo-categories go only in front of non-empty lists, at positions 0 and 1. All three kinds
    // share one favorites entry, and movies get "continue-watching" where the others get "recent".
    const CategoryModel favorites = CategoryModel::make(QStringLiteral("favorites"), words.favorites);
    if (!out.movieCategories.isEmpty()) {
        out.movieCategories.insert(0, CategoryModel::make(QStringLiteral("continue-watching"),
                                                          joined(words.continueWatching, words.movies)));
        out.movieCategories.insert(1, favorites);
    }
    if (!out.seriesCategories.isEmpty()) {
        out.seriesCategories.insert(
            0, CategoryModel::make(QStringLiteral("recent"), joined(words.recentlyViewed, words.series)));
        out.seriesCategories.insert(1, favorites);
    }
    if (!out.channelCategories.isEmpty()) {
        out.channelCategories.insert(
            0, CategoryModel::make(QStringLiteral("recent"), joined(words.recentlyViewed, words.channels)));
        out.channelCategories.insert(1, favorites);
    }
}

int automaticParts(qsizetype size)
{
    // Texts under 4 MiB make one part. Larger ones get four parts per thread: e.g. 6 ideal threads
    // give 24 parts, and 16 are capped to 8, giving 32.
    if (size < partedFrom)
        return 1;
    return std::clamp(QThread::idealThreadCount(), 1, mostThreads) * partsPerThread;
}

} // namespace

QString m3uSkipReasonText(M3uSkipReason reason)
{
    switch (reason) {
    case M3uSkipReason::singleLine:
        return QStringLiteral("entry has no address line");
    case M3uSkipReason::emptyAddress:
        return QStringLiteral("empty address line");
    case M3uSkipReason::notHttp:
        return QStringLiteral("address line is not a network stream address");
    case M3uSkipReason::noSeasonCode:
        return QStringLiteral("series entry without a season code");
    }
    return {};
}

M3uCatalogue parseM3uText(const QByteArray &text, const M3uHistory &history, const M3uWords &words, int parts)
{
    const char *begin = text.constData();
    const char *end = begin + text.size();
    // IPTV playlists always carry tvg- attributes; text without any is no catalogue.
    if (!memmem(begin, static_cast<size_t>(text.size()), "tvg-", 4))
        return M3uCatalogue{true};
    // Records keep 32-bit offsets into the text.
    if (text.size() > qsizetype(std::numeric_limits<quint32>::max())) {
        std::fputs("parsing m3u error: playlist larger than 4 GiB\n", stderr);
        // Too large for the offsets: the catalogue comes back not loaded, with empty lists.
        return M3uCatalogue{};
    }

    // Parts begin at the first entry mark, so text before it, such as the header, belongs to no
    // part. A positive `parts` overrides the size rule.
    const std::vector<const char *> starts =
        partStarts(m3uNextEntryMark(begin, end), end, parts > 0 ? parts : automaticParts(text.size()));
    const int partCount = static_cast<int>(starts.size()) - 1;
    // The store holds the text and each part's info and arena. They are all created before any
    // thread starts, so these vectors do not change while parts run.
    M3uStore *store = M3uStore::create(text);
    std::vector<M3uPart *> partInfos;
    std::vector<M3uArena *> arenas;
    for (int i = 0; i < partCount; ++i) {
        partInfos.push_back(&store->addPart());
        // Records take about half the bytes of their entries.
        arenas.push_back(&store->addArena(static_cast<size_t>(starts[i + 1] - starts[i]) / 2 + 4096));
    }

    // Each part writes only its own result slot, so the threads share just the counter and inputs
    // they only read.
    std::vector<M3uCatalogue> results(static_cast<size_t>(partCount));
    const M3uCatchUp::Info catchUp = M3uCatchUp::headerDefaults(text);
    // Threads take the next part in turn, so one slowed by its core takes fewer.
    std::atomic<int> nextPart{0};
    const auto work = [&] {
        // nextPart++ is atomic, so each part index goes to exactly one thread.
        for (int i = nextPart++; i < partCount; i = nextPart++)
            PartParser(*partInfos[i], *arenas[i], results[i], catchUp).run(starts[i], starts[i + 1]);
    };
    // Never more threads than parts; the calling thread counts as one of them.
    const int threads = std::min(partCount, std::clamp(QThread::idealThreadCount(), 1, mostThreads));
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i)
        helpers.emplace_back(work);
    // The calling thread parses too, then joins the helpers before anything reads the results.
    work();
    for (std::thread &helper : helpers)
        helper.join();

    // A part's first index is the sum of the entry counts of the parts before it, known only once
    // every part is done.
    for (int i = 0, first = 0; i < partCount; ++i) {
        partInfos[i]->firstIndex = first;
        first += results[i].entryCount;
    }
    M3uCatalogue out = merge(results);
    store->publish();
    // Marking comes after the merge and the first indexes, because it compares entryIndex() values
    // with the history ids.
    markHistory(out, history);
    for (const M3uSkip &skip : out.skipped) {
        // Only missing address lines and missing season codes are logged; empty and non-network
        // addresses are dropped silently.
        if (skip.reason == M3uSkipReason::singleLine || skip.reason == M3uSkipReason::noSeasonCode)
            logEntryError(skip.index, skip.reason);
    }
    // Added last, so the pseudo-categories take no part in the merge or the marks.
    addPseudoCategories(out, words);
    return out;
}

QCoro::Task<M3uCatalogue> parseM3uTextAsync(QByteArray text, M3uHistory history, M3uWords words)
{
    // The inputs move into one heap block owned by the worker's job; GCC 12 mishandles
    // lambdas with captures inside a co_await expression, so the future is made first.
    struct Job
    {
        QByteArray text;
        M3uHistory history;
        M3uWords words;
    };
    // The lambda captures the shared job by value, so the inputs stay alive for as long as the
    // worker's copy of the lambda does.
    auto job = std::make_shared<Job>(Job{std::move(text), std::move(history), std::move(words)});
    QFuture<M3uCatalogue> future =
        QtConcurrent::run([job]() { return parseM3uText(job->text, job->history, job->words); });
    M3uCatalogue result = co_await future;
    co_return result;
}

namespace {

template <typename Source> M3uHistory readHistory(const Source &source)
{
    // Each history list is read by its key and turned into a set for lookups during marking.
    const auto set = [&](const QString &key) {
        const QStringList list = PlayerHistory::readList(source, key);
        return QSet<QString>(list.begin(), list.end());
    };
    M3uHistory history;
    history.favoriteMovies = set(PlayerHistory::favoritesKey(ContentsType::movie));
    history.favoriteSeries = set(PlayerHistory::favoritesKey(ContentsType::series));
    history.favoriteEpisods = set(PlayerHistory::favoritesKey(ContentsType::episod));
    history.favoriteChannels = set(PlayerHistory::favoritesKey(ContentsType::channel));
    history.watchedMovies = set(PlayerHistory::watchedKey(ContentsType::movie));
    history.watchedSeries = set(PlayerHistory::watchedKey(ContentsType::series));
    history.watchedEpisods = set(PlayerHistory::watchedKey(ContentsType::episod));
    history.watchedChannels = set(PlayerHistory::watchedKey(ContentsType::channel));
    return history;
}

} // namespace

M3uHistory M3uHistory::fromStorage(const StorageRepository &storage)
{
    return readHistory(storage);
}

M3uHistory M3uHistory::fromBox(const Box &box)
{
    return readHistory(box);
}

QCoro::Task<QByteArray> fetchM3uText(CatalogueLoad load, HttpClient &http, QString url)
{
    // The cached text is many megabytes: it is read, and its JSON form undone and redone, on a
    // worker.
    const SavedData saved = CatalogueCache::savedEntry(load, ContentsType::m3u, false);
    // A cache error ends the fetch with an empty text and does not try the network.
    if (saved.status != SavedData::Status::ok)
        co_return QByteArray();
    if (!saved.needsDownload()) {
        QFuture<std::optional<QByteArray>> decoding = QtConcurrent::run([entry = saved.entry]() {
            const std::optional<QByteArray> raw = CatalogueCache::readEntry(entry);
            // An unreadable entry and a failed decode both give an empty text.
            return raw ? CatalogueCache::decodeJsonString(*raw) : std::nullopt;
        });
        const std::optional<QByteArray> text = co_await decoding;
        co_return text.value_or(QByteArray());
    }

    const HttpResult reply = co_await http.get(QUrl(url), HttpClient::Reply::list);
    if (!reply.ok || reply.body.isEmpty())
        co_return QByteArray();
    QFuture<QByteArray> encoding =
        QtConcurrent::run([body = reply.body]() { return CatalogueCache::encodeJsonString(body); });
    const QByteArray encoded = co_await encoding;
    // Only the JSON-encoded form is cached, under the saved key; the caller gets the raw body.
    load.box->putUtf8(saved.key, encoded);
    co_return reply.body;
}

QCoro::Task<QByteArray> fetchM3uText(StorageRepository &storage, HttpClient &http, QString url)
{
    co_return co_await fetchM3uText(CatalogueCache::beginLoad(storage), http, std::move(url));
}

QCoro::Task<M3uCatalogue> parseM3U(CatalogueLoad load, HttpClient &http, QString url, M3uWords words)
{
    // An empty text from the cache or the download counts as a failed fetch and gives a catalogue
    // with loaded false.
    QByteArray text = co_await fetchM3uText(load, http, url);
    if (text.isEmpty())
        co_return M3uCatalogue{};
    // Guide addresses are read before the text moves into the parse.
    QStringList guideUrls = Xmltv::guideAddresses(text);
    // The history is read after the wait, so marks made meanwhile are seen.
    M3uHistory history = M3uHistory::fromBox(*load.box);
    M3uCatalogue result = co_await parseM3uTextAsync(std::move(text), std::move(history), words);
    result.guideUrls = std::move(guideUrls);
    co_return result;
}

QCoro::Task<M3uCatalogue> parseM3U(StorageRepository &storage, HttpClient &http, QString url, M3uWords words)
{
    co_return co_await parseM3U(CatalogueCache::beginLoad(storage), http, std::move(url), std::move(words));
}
