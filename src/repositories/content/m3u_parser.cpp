#include "repositories/content/m3u_parser.h"

#include "repositories/content/catalogue_cache.h"
#include "repositories/player/player_history.h"
#include "repositories/storage/storage_repository.h"
#include "shared/net/http_client.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

using Bytes = std::string_view;

Bytes bytesOf(QByteArrayView view)
{
    return {view.data(), static_cast<size_t>(view.size())};
}

QString toQString(Bytes bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool contains(Bytes haystack, Bytes needle)
{
    return haystack.find(needle) != Bytes::npos;
}

Bytes chopCarriageReturn(Bytes line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The next "#EXTINF:-" followed by a digit at or after `from`, or end.
const char *nextEntryMark(const char *from, const char *end)
{
    static constexpr char mark[] = "#EXTINF:-";
    constexpr size_t markSize = sizeof(mark) - 1;
    while (from < end) {
        const void *hit = memmem(from, static_cast<size_t>(end - from), mark, markSize);
        if (!hit)
            return end;
        const char *p = static_cast<const char *>(hit);
        if (p + markSize < end && isDigit(p[markSize]))
            return p;
        from = p + 1;
    }
    return end;
}

// The value of `name="..."` in the line: the text from the first occurrence of the opening up
// to the next double quote. Missing (or never closed) gives nullopt.
std::optional<Bytes> attribute(Bytes line, Bytes opening)
{
    const size_t at = line.find(opening);
    if (at == Bytes::npos)
        return std::nullopt;
    const size_t start = at + opening.size();
    const size_t close = line.find('"', start);
    if (close == Bytes::npos)
        return std::nullopt;
    return line.substr(start, close - start);
}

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

// The title after the #EXTINF line's last comma that is not inside a quoted attribute value.
Bytes titleAfterComma(Bytes line)
{
    bool quoted = false;
    size_t comma = Bytes::npos;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            comma = i;
    }
    if (comma == Bytes::npos)
        return {};
    return trimmed(line.substr(comma + 1));
}

Bytes beforeFirstComma(Bytes group)
{
    const size_t comma = group.find(',');
    return comma == Bytes::npos ? group : group.substr(0, comma);
}

// Position of the first "S" followed by two digits, or npos.
size_t seasonCodeAt(Bytes name)
{
    for (size_t at = name.find('S'); at != Bytes::npos; at = name.find('S', at + 1)) {
        if (at + 2 < name.size() && isDigit(name[at + 1]) && isDigit(name[at + 2]))
            return at;
    }
    return Bytes::npos;
}

// Categories of one kind, found by their key without building a text per lookup.
class CategoryIndex
{
public:
    explicit CategoryIndex(CategoryList &list) : m_list(list) {}

    // The id text of the category with this key, appended (id and title the key) when new.
    const QString &idFor(Bytes key)
    {
        // Playlists list a group's entries together: the last key usually matches.
        if (m_last && m_last->first == key)
            return m_last->second;
        auto found = m_ids.find(key);
        if (found == m_ids.end()) {
            const QString id = toQString(key);
            m_list.append(CategoryModel::make(id, id));
            found = m_ids.emplace(std::string(key), id).first;
        }
        m_last = &*found;
        return found->second;
    }

private:
    struct KeyHash
    {
        using is_transparent = void;
        size_t operator()(Bytes key) const { return std::hash<Bytes>{}(key); }
    };
    CategoryList &m_list;
    // Keys own their bytes: the text they came from may be gone when the next chunk arrives.
    std::unordered_map<std::string, QString, KeyHash, std::equal_to<>> m_ids;
    const std::pair<const std::string, QString> *m_last{nullptr};
};

// The decimal digits of a non-negative index, written into `buffer`.
Bytes indexDigits(int index, char (&buffer)[12])
{
    char *end = buffer + sizeof buffer;
    char *p = end;
    do {
        *--p = char('0' + index % 10);
        index /= 10;
    } while (index > 0);
    return Bytes(p, static_cast<size_t>(end - p));
}

bool isAscii(Bytes text)
{
    const char *p = text.data();
    const char *end = p + text.size();
#ifdef __SSE2__
    __m128i any = _mm_setzero_si128();
    for (; end - p >= 16; p += 16)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    if (_mm_movemask_epi8(any) != 0)
        return false;
#endif
    unsigned char rest = 0;
    for (; p < end; ++p)
        rest |= static_cast<unsigned char>(*p);
    return rest < 0x80;
}

// ASCII bytes to UTF-16, sixteen at a time where the processor allows.
void widen(Bytes text, char16_t *out)
{
    const char *p = text.data();
    const char *end = p + text.size();
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16, out += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; p < end; ++p, ++out)
        *out = static_cast<unsigned char>(*p);
}

// The texts of one record, made with one allocation: ASCII parts are widened side by side into
// a single shared block (each followed by a terminator, as QString::utf16() expects); the
// strings share it through its reference count and detach on their first change, like any
// shared QString. Other parts go through QString::fromUtf8.
template <size_t N> std::array<QString, N> recordTexts(const std::array<Bytes, N> &parts)
{
    std::array<QString, N> out;
    std::array<bool, N> inBlock{};
    qsizetype total = 0;
    for (size_t i = 0; i < N; ++i) {
        inBlock[i] = !parts[i].empty() && isAscii(parts[i]);
        if (inBlock[i])
            total += static_cast<qsizetype>(parts[i].size()) + 1;
        else if (!parts[i].empty())
            out[i] = toQString(parts[i]);
    }
    if (total == 0)
        return out;
    auto [header, data] = QTypedArrayData<char16_t>::allocate(total);
    char16_t *write = data;
    bool first = true;
    for (size_t i = 0; i < N; ++i) {
        if (!inBlock[i])
            continue;
        const Bytes part = parts[i];
        widen(part, write);
        write[part.size()] = u'\0';
        if (!first)
            header->ref();
        first = false;
        out[i] = QString(QString::DataPointer(header, write, static_cast<qsizetype>(part.size())));
        write += part.size() + 1;
    }
    return out;
}

void logEntryError(int index, M3uSkipReason reason)
{
    const QByteArray text = m3uSkipReasonText(reason).toUtf8();
    std::fprintf(stderr, "parsing m3u error %d, %s\n", index, text.constData());
}

class Parser
{
public:
    Parser(const M3uHistory &history, M3uCatalogue &out)
        : m_history(history), m_out(out), m_movieCategories(out.movieCategories),
          m_seriesCategories(out.seriesCategories), m_channelCategories(out.channelCategories)
    {}

    void entry(int index, Bytes piece)
    {
        const size_t firstBreak = piece.find('\n');
        if (firstBreak == Bytes::npos)
            return skip(index, M3uSkipReason::singleLine);
        const Bytes line0 = chopCarriageReturn(piece.substr(0, firstBreak));
        Bytes rest = piece.substr(firstBreak + 1);
        const Bytes address = chopCarriageReturn(rest.substr(0, rest.find('\n')));
        if (address.empty())
            return skip(index, M3uSkipReason::emptyAddress);
        if (!contains(address, "http:") && !address.starts_with("https:"))
            return skip(index, M3uSkipReason::notHttp);

        Bytes name = attribute(line0, "tvg-name=\"").value_or(Bytes());
        if (name.empty())
            name = titleAfterComma(line0);
        const Bytes logo = attribute(line0, "tvg-logo=\"").value_or(Bytes());
        Bytes group = attribute(line0, "group-title=\"").value_or(Bytes());
        if (group.empty())
            group = "Uncategorized";

        if (contains(address, "/movie/") || contains(address, "vod") || contains(address, "=movie"))
            movie(index, name, logo, group, address);
        else if (contains(address, "/series/"))
            episod(index, name, logo, group, address);
        else
            channel(index, name, logo, group, address);
    }

    void finish()
    {
        // The last run's seasons and episodes already sit in its series record.
        m_currentSeries = nullptr;
    }

private:
    void skip(int index, M3uSkipReason reason) { m_out.skipped.append({index, reason}); }

    void movie(int index, Bytes name, Bytes logo, Bytes group, Bytes address)
    {
        const QString &category = m_movieCategories.idFor(group);
        char digits[12];
        auto [id, title, icon, url] = recordTexts<4>({indexDigits(index, digits), name, logo, address});
        const bool liked = marked(m_history.favoriteMovies, id);
        const bool watched = marked(m_history.watchedMovies, id);
        m_out.movies.append(std::make_shared<ContentModel>(ContentModel::fromM3u(
            std::move(id), category, title, std::move(icon), std::move(url), liked, watched)));
    }

    void channel(int index, Bytes name, Bytes logo, Bytes group, Bytes address)
    {
        const QString &category = m_channelCategories.idFor(beforeFirstComma(group));
        char digits[12];
        auto [id, title, icon, url] = recordTexts<4>({indexDigits(index, digits), name, logo, address});
        const bool liked = marked(m_history.favoriteChannels, id);
        const bool watched = marked(m_history.watchedChannels, id);
        m_out.channels.append(std::make_shared<ChannelModel>(ChannelModel::fromM3u(
            std::move(id), title, std::move(icon), category, std::move(url), liked, watched)));
    }

    void episod(int index, Bytes name, Bytes logo, Bytes group, Bytes address)
    {
        const size_t codeAt = seasonCodeAt(name);
        if (codeAt == Bytes::npos)
            return skip(index, M3uSkipReason::noSeasonCode);
        const Bytes seriesName = name.substr(0, codeAt);
        std::string seriesId;
        seriesId.reserve(seriesName.size());
        for (char c : seriesName) {
            if (c != ' ' && c != '-')
                seriesId.push_back(c);
        }
        const int seasonNumber = (name[codeAt + 1] - '0') * 10 + (name[codeAt + 2] - '0');
        const QString &category = m_seriesCategories.idFor(beforeFirstComma(group));

        // Episodes group into series by runs of the same series id.
        if (!m_currentSeries || seriesId != m_currentSeriesId) {
            const QString id = toQString(seriesId);
            auto series = std::make_shared<ContentModel>(ContentModel::fromM3u(
                id, category, toQString(seriesName), QString(), QString(),
                m_history.favoriteSeries.contains(id), m_history.watchedSeries.contains(id)));
            // Series read from a playlist have no address of their own.
            m_out.series.append(series);
            m_currentSeries = series.get();
            m_currentSeriesId = std::move(seriesId);
            m_lastSeasonNumber = -1;
        }
        if (m_lastSeasonNumber != seasonNumber) {
            m_currentSeries->seasons.append(
                SeasonModel::fromM3u(seasonTitle(seasonNumber), seasonText(seasonNumber)));
            m_lastSeasonNumber = seasonNumber;
        }

        char digits[12];
        auto [id, title, icon, url] = recordTexts<4>({indexDigits(index, digits), name, logo, address});
        const QString &seriesKey = m_currentSeries->id;
        const auto episodMarked = [&](const QSet<QString> &set) {
            return !set.isEmpty() && set.contains(seriesKey + QLatin1Char('-') + id);
        };
        const bool liked = episodMarked(m_history.favoriteEpisods);
        const bool watched = episodMarked(m_history.watchedEpisods);
        m_currentSeries->episods.append(std::make_shared<EpisodModel>(
            EpisodModel::fromM3u(std::move(id), seriesKey, std::move(title), std::move(icon),
                                 seasonText(seasonNumber), std::move(url), liked, watched)));
    }

    static bool marked(const QSet<QString> &set, const QString &id)
    {
        return !set.isEmpty() && set.contains(id);
    }

    const QString &seasonText(int number)
    {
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

    const M3uHistory &m_history;
    M3uCatalogue &m_out;
    CategoryIndex m_movieCategories;
    CategoryIndex m_seriesCategories;
    CategoryIndex m_channelCategories;
    ContentModel *m_currentSeries{nullptr};
    std::string m_currentSeriesId;
    int m_lastSeasonNumber{-1};
    QString m_seasonTexts[100];
    QString m_seasonTitles[100];
};

QString joined(const QString &first, const QString &second)
{
    return first + QLatin1Char(' ') + second;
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
        return QStringLiteral("address line is not an http address");
    case M3uSkipReason::noSeasonCode:
        return QStringLiteral("series entry without a season code");
    }
    return {};
}

struct M3uStreamParser::State
{
    State(M3uHistory historyIn, M3uWords wordsIn) : history(std::move(historyIn)), words(std::move(wordsIn))
    {}

    M3uHistory history;
    M3uWords words;
    M3uCatalogue out;
    Parser parser{history, out};
    QByteArray pending;    // bytes not yet split into complete entries
    bool inEntries{false}; // the header is behind us
    bool sawTvg{false};
    int index{0};

    void take(Bytes view, bool final)
    {
        const char *p = view.data();
        const char *end = p + view.size();
        if (!inEntries) {
            const char *mark = nextEntryMark(p, end);
            sawTvg = sawTvg || contains(Bytes(p, static_cast<size_t>(mark - p)), "tvg-");
            if (mark == end) {
                // Still in the header: keep a tail long enough to hold a split mark.
                const size_t keep = final ? 0 : std::min<size_t>(view.size(), 9);
                pending = QByteArray(end - keep, static_cast<qsizetype>(keep));
                return;
            }
            inEntries = true;
            p = mark;
        }
        // p is at an entry mark; an entry is complete once the next mark (or the end) is seen.
        while (p != end) {
            const char *start = p + 10; // "#EXTINF:-" and its digit
            const char *next = nextEntryMark(start, end);
            if (next == end && !final)
                break;
            const Bytes piece(start, static_cast<size_t>(next - start));
            sawTvg = sawTvg || contains(piece, "tvg-");
            parser.entry(index++, piece);
            p = next;
        }
        pending = QByteArray(p, end - p); // a copy: `view` may be `pending` itself
    }
};

M3uStreamParser::M3uStreamParser(M3uHistory history, M3uWords words)
    : m_state(std::make_unique<State>(std::move(history), std::move(words)))
{}

M3uStreamParser::~M3uStreamParser() = default;

void M3uStreamParser::feed(QByteArrayView chunk)
{
    State &state = *m_state;
    if (state.pending.isEmpty()) {
        state.take(bytesOf(chunk), false);
    } else {
        state.pending.append(chunk.data(), chunk.size());
        state.take(bytesOf(state.pending), false);
    }
}

M3uCatalogue M3uStreamParser::finish()
{
    State &state = *m_state;
    state.take(bytesOf(state.pending), true);
    state.parser.finish();
    M3uCatalogue out = std::move(state.out);
    out.loaded = true;
    // IPTV playlists always carry tvg- attributes; text without any is no catalogue.
    if (!state.sawTvg)
        return M3uCatalogue{true};
    out.entryCount = state.index;
    for (const M3uSkip &skip : out.skipped) {
        if (skip.reason == M3uSkipReason::singleLine || skip.reason == M3uSkipReason::noSeasonCode)
            logEntryError(skip.index, skip.reason);
    }

    const M3uWords &words = state.words;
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
    return out;
}

M3uCatalogue parseM3uText(QByteArrayView text, const M3uHistory &history, const M3uWords &words)
{
    M3uStreamParser parser(history, words);
    parser.feed(text);
    return parser.finish();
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
    auto job = std::make_shared<Job>(Job{std::move(text), std::move(history), std::move(words)});
    QFuture<M3uCatalogue> future =
        QtConcurrent::run([job]() { return parseM3uText(job->text, job->history, job->words); });
    M3uCatalogue result = co_await future;
    co_return result;
}

M3uHistory M3uHistory::fromStorage(const StorageRepository &storage)
{
    const auto set = [&](const QString &key) {
        const QStringList list = PlayerHistory::readList(storage, key);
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

QCoro::Task<QByteArray> fetchM3uText(StorageRepository &storage, HttpClient &http, QString url)
{
    // The cached text is many megabytes: its JSON form is undone and redone on a worker.
    const SavedData saved =
        CatalogueCache::getSavedData(storage, ContentsType::m3u, false, QDateTime::currentDateTime(), false);
    if (saved.status != SavedData::Status::ok)
        co_return QByteArray();
    if (!saved.needsDownload()) {
        QFuture<std::optional<QByteArray>> decoding =
            QtConcurrent::run([raw = saved.raw]() { return CatalogueCache::decodeJsonString(raw.toUtf8()); });
        const std::optional<QByteArray> text = co_await decoding;
        co_return text.value_or(QByteArray());
    }

    const HttpResult reply = co_await http.get(QUrl(url));
    if (!reply.ok || reply.body.isEmpty())
        co_return QByteArray();
    QFuture<QString> encoding =
        QtConcurrent::run([body = reply.body]() { return CatalogueCache::encodeJsonString(body); });
    const QString encoded = co_await encoding;
    storage.saveStringData(saved.key, encoded);
    co_return reply.body;
}

QCoro::Task<M3uCatalogue> parseM3U(StorageRepository &storage, HttpClient &http, QString url, M3uWords words)
{
    QByteArray text = co_await fetchM3uText(storage, http, url);
    if (text.isEmpty())
        co_return M3uCatalogue{};
    // The history is read after the wait, so marks made meanwhile are seen.
    M3uHistory history = M3uHistory::fromStorage(storage);
    M3uCatalogue result = co_await parseM3uTextAsync(std::move(text), std::move(history), words);
    co_return result;
}
