#include "repositories/content/m3u_parser.h"

#include "repositories/content/catalogue_cache.h"
#include "repositories/player/player_history.h"
#include "repositories/storage/storage_repository.h"
#include "shared/net/http_client.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <cstring>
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
        auto found = m_ids.find(key);
        if (found != m_ids.end())
            return found->second;
        const QString id = toQString(key);
        m_list.append(CategoryModel::make(id, id));
        return m_ids.emplace(key, id).first->second;
    }

private:
    CategoryList &m_list;
    std::unordered_map<Bytes, QString> m_ids;
};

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
            return skip(index, M3uSkipReason::singleLine, true);
        const Bytes line0 = chopCarriageReturn(piece.substr(0, firstBreak));
        Bytes rest = piece.substr(firstBreak + 1);
        const Bytes address = chopCarriageReturn(rest.substr(0, rest.find('\n')));
        if (address.empty())
            return skip(index, M3uSkipReason::emptyAddress, false);
        if (!contains(address, "http:") && !address.starts_with("https:"))
            return skip(index, M3uSkipReason::notHttp, false);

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
    void skip(int index, M3uSkipReason reason, bool logged)
    {
        if (logged)
            logEntryError(index, reason);
        m_out.skipped.append({index, reason});
    }

    void movie(int index, Bytes name, Bytes logo, Bytes group, Bytes address)
    {
        const QString &category = m_movieCategories.idFor(group);
        const QString id = QString::number(index);
        m_out.movies.append(std::make_shared<ContentModel>(ContentModel::fromM3u(
            id, category, toQString(name), toQString(logo), toQString(address),
            m_history.favoriteMovies.contains(id), m_history.watchedMovies.contains(id))));
    }

    void channel(int index, Bytes name, Bytes logo, Bytes group, Bytes address)
    {
        const QString &category = m_channelCategories.idFor(beforeFirstComma(group));
        const QString id = QString::number(index);
        m_out.channels.append(std::make_shared<ChannelModel>(ChannelModel::fromM3u(
            id, toQString(name), toQString(logo), category, toQString(address),
            m_history.favoriteChannels.contains(id), m_history.watchedChannels.contains(id))));
    }

    void episod(int index, Bytes name, Bytes logo, Bytes group, Bytes address)
    {
        const size_t codeAt = seasonCodeAt(name);
        if (codeAt == Bytes::npos)
            return skip(index, M3uSkipReason::noSeasonCode, true);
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

        const QString id = QString::number(index);
        const QString &seriesKey = m_currentSeries->id;
        const auto marked = [&](const QSet<QString> &set) {
            return !set.isEmpty() && set.contains(seriesKey + QLatin1Char('-') + id);
        };
        m_currentSeries->episods.append(std::make_shared<EpisodModel>(EpisodModel::fromM3u(
            id, seriesKey, toQString(name), toQString(logo), seasonText(seasonNumber), toQString(address),
            marked(m_history.favoriteEpisods), marked(m_history.watchedEpisods))));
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

M3uCatalogue parseM3uText(QByteArrayView text, const M3uHistory &history, const M3uWords &words)
{
    M3uCatalogue out;
    out.loaded = true;
    const Bytes all = bytesOf(text);
    // IPTV playlists always carry tvg- attributes; text without any is no catalogue.
    if (!contains(all, "tvg-"))
        return out;

    Parser parser(history, out);
    const char *end = all.data() + all.size();
    const char *mark = nextEntryMark(all.data(), end);
    int index = 0;
    // The piece before the first mark is the header; each later piece is one entry.
    while (mark != end) {
        const char *start = mark + 10; // "#EXTINF:-" and its digit
        const char *next = nextEntryMark(start, end);
        parser.entry(index, Bytes(start, static_cast<size_t>(next - start)));
        ++index;
        mark = next;
    }
    parser.finish();
    out.entryCount = index;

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

QCoro::Task<M3uCatalogue> parseM3uTextAsync(QByteArray text, M3uHistory history, M3uWords words)
{
    co_return co_await QtConcurrent::run(
        [text = std::move(text), history = std::move(history), words = std::move(words)]() {
            return parseM3uText(text, history, words);
        });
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
    const SavedData saved = CatalogueCache::getSavedData(storage, ContentsType::m3u, false);
    if (saved.status != SavedData::Status::ok)
        co_return QByteArray();
    if (!saved.text.isEmpty())
        co_return saved.text;

    const HttpResult reply = co_await http.get(QUrl(url));
    if (!reply.ok || reply.body.isEmpty())
        co_return QByteArray();
    storage.saveStringData(saved.key, CatalogueCache::encodeJsonString(reply.body));
    co_return reply.body;
}

QCoro::Task<M3uCatalogue> parseM3U(StorageRepository &storage, HttpClient &http, QString url, M3uWords words)
{
    QByteArray text = co_await fetchM3uText(storage, http, std::move(url));
    if (text.isEmpty())
        co_return M3uCatalogue{};
    // The history is read after the wait, so marks made meanwhile are seen.
    co_return co_await parseM3uTextAsync(std::move(text), M3uHistory::fromStorage(storage), std::move(words));
}
