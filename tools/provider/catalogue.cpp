/*
 * Generates a fixed demo provider catalogue of channels, movies and series with episodes, and
 * renders it in the forms a provider serves: category and stream lists as JSON, per-item info
 * objects, programme listings, a gzipped XMLTV guide and M3U playlists. The constructor builds
 * every record up front from the requested counts, using fixed name pools and a hash mixer, so the
 * same counts and base URL give the same output on every run. The three large item lists are
 * serialized lazily, once each, through call_once, and M3U playlists are cached per user, password
 * and format under a mutex. Each kind of id starts at its own base, so the lookup methods turn an
 * id back into its record by subtraction instead of a search.
 */
#include "catalogue.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <limits>

#include <zlib.h>

#include <cstdlib>

namespace {

// Lookups subtract these bases, so channel 1, movie 10001 and series 5001 are each index 0 of
// their lists.
constexpr int firstChannelId = 1;
constexpr int firstMovieId = 10001;
constexpr int firstSeriesId = 5001;
// Episode ids encode series index, season and number as firstEpisodeId + index*100 + season*10 +
// number; series index 2, season 3, episode 4 is 1000234. This stays unique because the
// constructor keeps seasons at 3 or fewer and episodes at 4 or fewer.
constexpr int firstEpisodeId = 1000000;
// A fixed moment for "added" values, so the catalogue does not change from run to run.
constexpr qint64 catalogueEpoch = 1704067200; // 2024-01-01

// The last entry is the one categoryIndex sends every tenth item to, and channelNames holds one
// name pool per entry, in this order.
const QStringList liveCategoryNames{"News",  "Sports",      "Movies",        "Kids",
                                    "Music", "Documentary", "Entertainment", "Adult"};
// A movie's genre is movieGenres at its category index, so the two lists are read by the same
// position and have the same length.
const QStringList vodCategoryNames{"Action", "Comedy",          "Drama",    "Documentary",
                                   "Family", "Science Fiction", "Thriller", "Adult XXX"};
// A series takes its genre from its category's name in this list.
const QStringList seriesCategoryNames{"Drama Series", "Comedy Series",      "Crime",
                                      "Kids Series",  "Documentary Series", "Adult Series"};

// One pool per live category. When a pool runs out the names repeat with a round suffix, so the
// seventh News channel is "World News 24 2" before any HD suffix.
const QList<QStringList> channelNames{
    {"World News 24", "Metro News", "Global Report", "News Now", "Capital Headlines", "Evening Bulletin"},
    {"Sport One", "Arena Sports", "Goal TV", "Racing Channel", "Tennis Court", "Extreme Sports"},
    {"Cinema Classics", "Movie Max", "Premiere Screen", "Film Four Seasons", "Action Cinema",
     "Silver Screen"},
    {"Kids Zone", "Cartoon Planet", "Junior TV", "Little Stars", "Toon Town", "Family Fun"},
    {"Music Box", "Hits Radio TV", "Jazz Lounge", "Rock Arena", "Classic FM Vision", "Dance Floor"},
    {"Nature World", "History Vault", "Science Now", "Planet Explorer", "Wild Life", "Travel Channel"},
    {"Comedy Central Plus", "Prime Entertainment", "Show Time", "Star Channel", "Life Style", "Reality One"},
    {"Night Adult", "Late Night XXX"},
};

// 16 adjectives, 16 nouns and 4 patterns give 1024 titles per round; movie i and movie i+1024
// differ only by the round suffix.
const QStringList movieAdjectives{"Silent",   "Crimson", "Last",     "Hidden",  "Broken", "Golden",
                                  "Midnight", "Frozen",  "Distant",  "Burning", "Lost",   "Iron",
                                  "Wild",     "Secret",  "Electric", "Quiet"};
const QStringList movieNouns{"River",   "Harbor",  "Empire",  "Garden", "Signal",   "Horizon",
                             "Witness", "Kingdom", "Voyage",  "Mirror", "Frontier", "Letter",
                             "Summer",  "Orchard", "Compass", "Tide"};
// %1 takes the adjective and %2 the noun.
const QStringList moviePatterns{"The %1 %2", "%1 %2", "Return of the %1 %2", "Beyond the %1 %2"};
const QStringList movieGenres{"Action", "Comedy",          "Drama",    "Documentary",
                              "Family", "Science Fiction", "Thriller", "Adult"};

const QStringList seriesNouns{"Harbor",   "Lighthouse", "Precinct", "Academy",  "Valley",   "Station",
                              "Hospital", "Bakery",     "Island",   "Newsroom", "Vineyard", "Observatory"};
// %1 takes the noun.
const QStringList seriesPatterns{"The %1", "%1 Stories", "Life at the %1", "%1 Files", "Welcome to %1"};
const QStringList episodeTitles{"Pilot",      "New Beginnings", "The Storm", "Old Friends", "Crossroads",
                                "The Letter", "Homecoming",     "Secrets",   "Night Shift", "The Return"};

const QStringList programmeTitles{"Morning Show",     "World Report",  "Live Match",       "Feature Film",
                                  "Cartoon Hour",     "Top Hits",      "Into the Wild",    "Late Night Talk",
                                  "Business Today",   "Weather Watch", "Documentary Hour", "Quiz Night",
                                  "Cooking Together", "Travel Diaries"};

// A small deterministic mixer: the same (a, b) gives the same number on every run.
quint32 mix(quint32 a, quint32 b = 0)
{
    // Combines both inputs, then alternates xor-shifts and multiplies so that nearby inputs spread
    // over the 32-bit range; all arithmetic wraps modulo 2^32.
    quint32 h = a * 2654435761u ^ (b + 0x9e3779b9u + (a << 6) + (a >> 2));
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return h;
}

QString ratingFor(int i)
{
    // 58 steps of 0.1 from 4.0, so ratings run from 4.0 to 9.7 and always print with one decimal.
    return QString::number(4.0 + (mix(i, 7) % 58) / 10.0, 'f', 1);
}

QByteArray toJson(const QJsonArray &array)
{
    // Only the small category lists go through QJsonDocument; the item lists use JsonListWriter.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Writes a JSON array of objects straight to text, field by field. The item lists hold up to
// hundreds of thousands of objects; going through a QJsonArray of them costs seconds of
// allocation, while this is one pass over a buffer reserved up front.
class JsonListWriter
{
public:
    // expectedBytes only presizes the buffer, which can still grow past it. The opening bracket is
    // written here, so a writer with no objects finishes as "[]".
    explicit JsonListWriter(qsizetype expectedBytes)
    {
        m_out.reserve(expectedBytes);
        m_out += '[';
    }

    // Starts the next object of the list.
    void nextObject()
    {
        // The previous object is closed only when the next one starts, so the comma sits between
        // objects and none follows the last one.
        if (m_open)
            m_out += "},";
        m_out += '{';
        m_open = true;
        m_firstField = true;
    }

    // Callers pass ints, strings and literals, which become QJsonValue implicitly. Keys are copied
    // unescaped.
    void field(const char *key, const QJsonValue &value)
    {
        if (!m_firstField)
            m_out += ',';
        m_firstField = false;
        // Keys are plain ASCII names.
        m_out += '"';
        m_out += key;
        m_out += "\":";
        writeValue(value);
    }

    // The buffer is moved out, so the writer holds no opening bracket afterwards and later calls
    // would not form a valid list.
    QByteArray finish()
    {
        if (m_open)
            m_out += '}';
        m_out += ']';
        m_open = false;
        return std::move(m_out);
    }

private:
    // Works byte by byte over the UTF-8 form. Bytes of multi-byte characters are all 0x80 or above
    // and pass through unchanged; only quotes, backslashes and control bytes are escaped.
    void writeString(const QString &text)
    {
        m_out += '"';
        const QByteArray utf8 = text.toUtf8();
        for (const char c : utf8) {
            switch (c) {
            case '"':
                m_out += "\\\"";
                break;
            case '\\':
                m_out += "\\\\";
                break;
            case '\n':
                m_out += "\\n";
                break;
            case '\r':
                m_out += "\\r";
                break;
            case '\t':
                m_out += "\\t";
                break;
            default:
                if (uchar(c) < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    m_out += "\\u00";
                    m_out += hex[uchar(c) >> 4];
                    m_out += hex[uchar(c) & 0xf];
                } else {
                    m_out += c;
                }
            }
        }
        m_out += '"';
    }

    void writeValue(const QJsonValue &value)
    {
        switch (value.type()) {
        case QJsonValue::String:
            writeString(value.toString());
            break;
        case QJsonValue::Double: {
            const double number = value.toDouble();
            // toInteger returns the minimum sentinel unless the double is a whole number that fits
            // in qint64. Whole values print without a decimal point (3 gives "3"), and the rest
            // use the shortest form that reads back the same (3.65 gives "3.65").
            const qint64 whole = value.toInteger(std::numeric_limits<qint64>::min());
            if (whole != std::numeric_limits<qint64>::min() && double(whole) == number)
                m_out += QByteArray::number(whole);
            else
                m_out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
            break;
        }
        case QJsonValue::Bool:
            m_out += value.toBool() ? "true" : "false";
            break;
        case QJsonValue::Array: {
            m_out += '[';
            bool first = true;
            for (const QJsonValue &item : value.toArray()) {
                if (!first)
                    m_out += ',';
                first = false;
                writeValue(item);
            }
            m_out += ']';
            break;
        }
        // Nested objects are written by QJsonDocument, so they get its escaping instead of
        // writeString's.
        case QJsonValue::Object:
            m_out += QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
            break;
        // Null, undefined and any other type are written as null.
        default:
            m_out += "null";
        }
    }

    QByteArray m_out;
    bool m_open{false};
    bool m_firstField{true};
};

// parent_id is always 0, so the categories form a flat list.
QJsonArray categoriesJson(const QVector<Catalogue::Category> &categories)
{
    QJsonArray out;
    for (const auto &category : categories)
        out.append(
            QJsonObject{{"category_id", category.id}, {"category_name", category.name}, {"parent_id", 0}});
    return out;
}

// Ids are consecutive strings from firstId: live 1 to 8, movie 101 to 108, series 201 to 206.
QVector<Catalogue::Category> makeCategories(const QStringList &names, int firstId)
{
    QVector<Catalogue::Category> out;
    for (int i = 0; i < names.size(); ++i)
        out.append({QString::number(firstId + i), names.at(i)});
    return out;
}

// Uses the host's local time zone, so the same moment prints differently on hosts in different
// zones.
QString localTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss");
}

// The listing's title and description are sent as base64 of their UTF-8 text.
QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The category of the i-th item: most items spread over the ordinary categories, every
// tenth goes to the last (adult) one.
int categoryIndex(int i, int count)
{
    // With count 8, items 9, 19, 29 go to index 7, and the others cycle through 0 to 6, so item 7
    // goes to 0 and item 8 to 1.
    if (i % 10 == 9)
        return count - 1;
    return i % (count - 1);
}

// Round 0 keeps the name, round 1 appends " 2", round 2 appends " 3".
QString numbered(const QString &name, int round)
{
    return round == 0 ? name : QStringLiteral("%1 %2").arg(name).arg(round + 1);
}

} // namespace

// Builds every record eagerly, and counts of zero give empty lists. Only the category JSON is
// serialized here; the item lists wait for their first request.
Catalogue::Catalogue(int channels, int movies, int series, QString baseUrl) : m_baseUrl(std::move(baseUrl))
{
    m_liveCategories = makeCategories(liveCategoryNames, 1);
    m_vodCategories = makeCategories(vodCategoryNames, 101);
    m_seriesCategories = makeCategories(seriesCategoryNames, 201);

    // Counts the channels already placed in each category, so each category walks through its own
    // name pool in order.
    QVector<int> perCategory(m_liveCategories.size(), 0);
    for (int i = 0; i < channels; ++i) {
        const int c = categoryIndex(i, int(m_liveCategories.size()));
        const QStringList &pool = channelNames.at(c);
        const int n = perCategory[c]++;
        Channel channel;
        channel.id = firstChannelId + i;
        channel.name = numbered(pool.at(n % pool.size()), n / int(pool.size()));
        // Odd-indexed channels get " HD" after any round suffix, as in "Metro News 2 HD".
        if (i % 2 == 1)
            channel.name += " HD";
        channel.categoryId = m_liveCategories.at(c).id;
        // Channels at index 0, 3, 6 and so on have an archive, and catchUpOf gives a catch-up
        // style only to these.
        channel.archived = i % 3 == 0;
        // Channels are added one hour apart, counting from the fixed epoch.
        channel.added = catalogueEpoch + qint64(i) * 3600;
        m_channels.append(channel);
    }

    const int combos = int(movieAdjectives.size() * movieNouns.size() * moviePatterns.size());
    for (int i = 0; i < movies; ++i) {
        const int c = categoryIndex(i, int(m_vodCategories.size()));
        const int k = i % combos;
        const QString adjective = movieAdjectives.at(k % movieAdjectives.size());
        // Adding k / 16 to k shifts the nouns against the adjectives for each block of 16, so the
        // noun index works out to (adjective index + block) mod 16 and all 256 pairs differ. For
        // example, k=0 pairs adjective 0 with noun 0 and k=16 pairs adjective 0 with noun 1.
        const QString noun = movieNouns.at((k / movieAdjectives.size() + k) % movieNouns.size());
        // The pattern changes every 256 titles.
        const QString pattern =
            moviePatterns.at((k / (movieAdjectives.size() * movieNouns.size())) % moviePatterns.size());
        Movie movie;
        movie.id = firstMovieId + i;
        movie.name = numbered(pattern.arg(adjective, noun), i / combos);
        movie.categoryId = m_vodCategories.at(c).id;
        movie.rating = ratingFor(i);
        // mix of the position gives each movie a fixed year from 1975 to 2024 and a fixed offset
        // into the year after the epoch.
        movie.year = 1975 + int(mix(i, 3) % 50);
        movie.added = catalogueEpoch + qint64(mix(i, 5) % (86400 * 365));
        movie.genre = movieGenres.at(c);
        m_movies.append(movie);
    }

    const int seriesCombos = int(seriesNouns.size() * seriesPatterns.size());
    for (int i = 0; i < series; ++i) {
        const int c = categoryIndex(i, int(m_seriesCategories.size()));
        const int k = i % seriesCombos;
        Series series;
        series.id = firstSeriesId + i;
        // 12 nouns and 5 patterns give 60 titles per round. The pattern changes every 12 series.
        series.name = numbered(seriesPatterns.at((k / seriesNouns.size()) % seriesPatterns.size())
                                   .arg(seriesNouns.at(k % seriesNouns.size())),
                               i / seriesCombos);
        series.categoryId = m_seriesCategories.at(c).id;
        // The offset of 1000 keeps a series' rating separate from the rating of the movie at the
        // same position.
        series.rating = ratingFor(i + 1000);
        series.year = 1995 + int(mix(i, 11) % 30);
        series.added = catalogueEpoch + qint64(mix(i, 13) % (86400 * 365));
        series.genre = seriesCategoryNames.at(c);
        // Series cycle through 1, 2 and 3 seasons, each with 2 to 4 episodes. Series 1 has 2
        // seasons: season 1 has 2 + 2 = 4 episodes and season 2 has 2 + 0 = 2.
        const int seasons = 1 + i % 3;
        for (int s = 1; s <= seasons; ++s) {
            const int episodes = 2 + (i + s) % 3;
            for (int e = 1; e <= episodes; ++e) {
                // Episodes are appended season by season in ascending order, which seriesInfo
                // relies on when it groups them.
                series.episodes.append({firstEpisodeId + i * 100 + s * 10 + e, s, e,
                                        episodeTitles.at((s * 3 + e) % episodeTitles.size())});
            }
        }
        m_series.append(series);
    }

    m_liveCategoriesJson = toJson(categoriesJson(m_liveCategories));
    m_vodCategoriesJson = toJson(categoriesJson(m_vodCategories));
    m_seriesCategoriesJson = toJson(categoriesJson(m_seriesCategories));
}

QByteArray Catalogue::liveStreams() const
{
    // call_once lets the first caller build the list while concurrent callers wait. Every later
    // call returns the stored bytes without rebuilding them.
    std::call_once(m_liveOnce, [this] { m_liveStreamsJson = buildLiveStreams(); });
    return m_liveStreamsJson;
}

QByteArray Catalogue::vodStreams() const
{
    std::call_once(m_vodOnce, [this] { m_vodStreamsJson = buildVodStreams(); });
    return m_vodStreamsJson;
}

QByteArray Catalogue::seriesList() const
{
    std::call_once(m_seriesOnce, [this] { m_seriesJson = buildSeries(); });
    return m_seriesJson;
}

QString Catalogue::image(const char *kind, int id) const
{
    // For kind "logo" and id 7 this gives base/images/logo/7.png.
    return QStringLiteral("%1/images/%2/%3.png").arg(m_baseUrl, QString::fromLatin1(kind)).arg(id);
}

QByteArray Catalogue::buildLiveStreams() const
{
    // Presizes about 360 bytes per channel.
    JsonListWriter out(qsizetype(m_channels.size()) * 360);
    for (int i = 0; i < m_channels.size(); ++i) {
        const Channel &channel = m_channels.at(i);
        out.nextObject();
        // num is the 1-based position in the list, separate from stream_id.
        out.field("num", i + 1);
        out.field("name", channel.name);
        out.field("stream_type", "live");
        out.field("stream_id", channel.id);
        out.field("stream_icon", image("logo", channel.id));
        // The same ch<id>.qev id appears as tvg-id in the M3U and as the channel id in the XMLTV
        // guide, which links a channel to its programmes.
        out.field("epg_channel_id", QStringLiteral("ch%1.qev").arg(channel.id));
        // added and year are sent as strings, while num, stream_id and the archive flags are JSON
        // numbers.
        out.field("added", QString::number(channel.added));
        out.field("category_id", channel.categoryId);
        out.field("custom_sid", "");
        out.field("tv_archive", channel.archived ? 1 : 0);
        out.field("direct_source", "");
        // Archived channels advertise 3 days, the same span that programmes covers before today.
        out.field("tv_archive_duration", channel.archived ? 3 : 0);
    }
    return out.finish();
}

QByteArray Catalogue::buildVodStreams() const
{
    JsonListWriter out(qsizetype(m_movies.size()) * 400);
    for (int i = 0; i < m_movies.size(); ++i) {
        const Movie &movie = m_movies.at(i);
        out.nextObject();
        out.field("num", i + 1);
        out.field("name", movie.name);
        out.field("title", movie.name);
        out.field("year", QString::number(movie.year));
        out.field("stream_type", "movie");
        out.field("stream_id", movie.id);
        out.field("stream_icon", image("poster", movie.id));
        out.field("rating", movie.rating);
        // Halves the ten-point rating, so "7.3" becomes 3.65.
        out.field("rating_5based", movie.rating.toDouble() / 2.0);
        out.field("added", QString::number(movie.added));
        out.field("category_id", movie.categoryId);
        out.field("container_extension", movieExtension);
        out.field("custom_sid", "");
        out.field("direct_source", "");
        out.field("trailer", "");
    }
    return out.finish();
}

QByteArray Catalogue::buildSeries() const
{
    JsonListWriter out(qsizetype(m_series.size()) * 600);
    for (int i = 0; i < m_series.size(); ++i) {
        const Series &series = m_series.at(i);
        out.nextObject();
        out.field("num", i + 1);
        out.field("series_id", series.id);
        // The field set comes from forEachSeriesField, which seriesInfo also uses, so list and
        // detail views stay the same. num, series_id and added are written only here.
        forEachSeriesField(series,
                           [&out](const char *key, const QJsonValue &value) { out.field(key, value); });
        out.field("added", QString::number(series.added));
    }
    return out.finish();
}

QJsonObject Catalogue::seriesFields(const Series &series) const
{
    QJsonObject fields;
    forEachSeriesField(series, [&fields](const char *key, const QJsonValue &value) {
        fields.insert(QLatin1StringView(key), value);
    });
    return fields;
}

// Emits the shared series fields in a fixed order to any sink, whether that is the streaming
// writer or a QJsonObject.
void Catalogue::forEachSeriesField(const Series &series,
                                   const std::function<void(const char *, const QJsonValue &)> &put) const
{
    put("name", series.name);
    put("cover", image("cover", series.id));
    put("plot", QStringLiteral("Life, trouble and friendship around %1.").arg(series.name));
    put("cast", "Ada Moreau, Ben Okafor, Clara Jensen");
    put("director", "Dana Whitfield");
    put("genre", series.genre);
    put("releaseDate", QStringLiteral("%1-09-01").arg(series.year));
    put("last_modified", QString::number(series.added));
    put("rating", series.rating);
    put("rating_5based", series.rating.toDouble() / 2.0);
    // backdrop_path is an array that holds a single image address.
    put("backdrop_path", QJsonArray{image("backdrop", series.id)});
    put("youtube_trailer", "");
    put("episode_run_time", "24");
    put("category_id", series.categoryId);
}

const Catalogue::Channel *Catalogue::channel(int id) const
{
    // Ids below the base give a negative index, and ids past the end fail the size check; both
    // return nullptr. The pointer points into m_channels.
    const int index = id - firstChannelId;
    return index >= 0 && index < m_channels.size() ? &m_channels.at(index) : nullptr;
}

const Catalogue::Movie *Catalogue::movie(int id) const
{
    const int index = id - firstMovieId;
    return index >= 0 && index < m_movies.size() ? &m_movies.at(index) : nullptr;
}

const Catalogue::Episode *Catalogue::episode(int id) const
{
    // Divides out season and number to find the series, then scans its episodes for the exact id,
    // so an id such as 1000099 that no episode has returns nullptr.
    const int index = (id - firstEpisodeId) / 100;
    // The lower bound is checked separately because integer division rounds toward zero: id 999950
    // would otherwise give index 0.
    if (id < firstEpisodeId || index >= m_series.size())
        return nullptr;
    for (const Episode &episode : m_series.at(index).episodes) {
        if (episode.id == id)
            return &episode;
    }
    return nullptr;
}

// Fills back-to-back slots from local midnight three days before today up to local midnight two
// days after today. Each slot's length and title come from mix of the stream id and slot number,
// so any now on the same day gives the same schedule.
QVector<Catalogue::Programme> Catalogue::programmes(int streamId, qint64 now) const
{
    const QDate today = QDateTime::fromSecsSinceEpoch(now).date();
    qint64 start = QDateTime(today.addDays(-3), QTime(0, 0)).toSecsSinceEpoch();
    const qint64 end = QDateTime(today.addDays(2), QTime(0, 0)).toSecsSinceEpoch();
    static const int lengths[] = {30, 45, 60, 60, 90, 120};
    QVector<Programme> out;
    for (int slot = 0; start < end; ++slot) {
        // Lengths run from 30 to 120 minutes. The loop only checks the start, so the last slot can
        // run past end.
        const qint64 stop = start + lengths[mix(streamId, slot) % 6] * 60;
        out.append({start, stop, programmeTitles.at(mix(slot, streamId) % programmeTitles.size())});
        start = stop;
    }
    return out;
}

QJsonObject Catalogue::guide(int streamId, qint64 now) const
{
    const Channel *found = channel(streamId);
    // An unknown stream id gives an empty listing instead of an error.
    if (!found)
        return QJsonObject{{"epg_listings", QJsonArray{}}};
    // has_archive is set only for programmes on an archived channel that had ended by now and
    // started within the last three days.
    const qint64 archiveFrom = now - 3 * 86400;
    QJsonArray listings;
    const QVector<Programme> list = programmes(streamId, now);
    for (int slot = 0; slot < list.size(); ++slot) {
        const auto &[start, stop, title] = list.at(slot);
        const bool past = stop <= now;
        const bool onAir = start <= now && now < stop;
        // The id joins stream and slot, so stream 12 slot 5 becomes "1200005".
        listings.append(QJsonObject{
            {"id", QString::number(qint64(streamId) * 100000 + slot)},
            {"epg_id", QString::number(streamId)},
            {"title", base64(title)},
            {"lang", "en"},
            {"start", localTime(start)},
            {"end", localTime(stop)},
            {"description", base64(QStringLiteral("%1 on %2.").arg(title, found->name))},
            {"channel_id", QStringLiteral("ch%1.qev").arg(streamId)},
            {"start_timestamp", QString::number(start)},
            {"stop_timestamp", QString::number(stop)},
            {"now_playing", onAir ? 1 : 0},
            {"has_archive", found->archived && past && start >= archiveFrom ? 1 : 0},
        });
    }
    return QJsonObject{{"epg_listings", listings}};
}

QByteArray Catalogue::xmltvGuide(qint64 now) const
{
    // Times carry the local offset, as guides from real servers do.
    const auto offsetStamp = [](qint64 seconds) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(seconds);
        const int offset = local.offsetFromUtc() / 60;
        // Turns the offset into signed hours and minutes, so +90 minutes gives "+0130" and -300
        // gives "-0500".
        return local.toString("yyyyMMddHHmmss ").toUtf8() + (offset < 0 ? '-' : '+') +
               QString::asprintf("%02d%02d", std::abs(offset) / 60, std::abs(offset) % 60).toUtf8();
    };
    // Only the first guideChannels channels, in list order, appear in the guide.
    const int count = int(std::min<qsizetype>(m_channels.size(), guideChannels));
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"qev-provider\">\n";
    for (int i = 0; i < count; ++i) {
        const Channel &channel = m_channels.at(i);
        // Names are HTML-escaped so that characters such as & and < keep the XML well formed.
        xml += "  <channel id=\"ch" + QByteArray::number(channel.id) + ".qev\"><display-name>" +
               channel.name.toHtmlEscaped().toUtf8() + "</display-name></channel>\n";
    }
    for (int i = 0; i < count; ++i) {
        const Channel &channel = m_channels.at(i);
        const QByteArray id = "ch" + QByteArray::number(channel.id) + ".qev";
        for (const Programme &programme : programmes(channel.id, now)) {
            xml += "  <programme start=\"" + offsetStamp(programme.start) + "\" stop=\"" +
                   offsetStamp(programme.stop) + "\" channel=\"" + id + "\"><title lang=\"en\">" +
                   programme.title.toHtmlEscaped().toUtf8() + "</title><desc lang=\"en\">" +
                   QStringLiteral("%1 on %2.").arg(programme.title, channel.name).toHtmlEscaped().toUtf8() +
                   "</desc></programme>\n";
        }
    }
    xml += "</tv>\n";
    // An empty result means that compression failed inside gzipped.
    return gzipped(xml);
}

std::optional<QJsonObject> Catalogue::vodInfo(int id) const
{
    const Movie *found = movie(id);
    if (!found)
        return std::nullopt;
    const QString plot = QStringLiteral("A %1 story about what lies behind the %2.")
                             .arg(found->genre.toLower(), found->name.section(' ', -1).toLower());
    const QJsonObject info{
        {"kinopoisk_url", ""},
        {"tmdb_id", QString::number(id)},
        {"name", found->name},
        {"o_name", found->name},
        {"cover_big", image("backdrop", id)},
        {"movie_image", image("poster", id)},
        {"releasedate", QStringLiteral("%1-05-14").arg(found->year)},
        {"episode_run_time", "1"},
        {"youtube_trailer", ""},
        {"director", "Dana Whitfield"},
        {"actors", "Ada Moreau, Ben Okafor"},
        {"cast", "Ada Moreau, Ben Okafor, Clara Jensen"},
        {"description", plot},
        {"plot", plot},
        {"age", ""},
        {"country", "France"},
        {"genre", found->genre},
        {"backdrop_path", QJsonArray{image("backdrop", id)}},
        {"duration_secs", 30},
        {"duration", "00:00:30"},
        {"rating", found->rating},
    };
    const QJsonObject data{
        {"stream_id", id},
        {"name", found->name},
        {"added", QString::number(found->added)},
        {"category_id", found->categoryId},
        {"container_extension", movieExtension},
        {"custom_sid", ""},
        {"direct_source", ""},
    };
    return QJsonObject{{"info", info}, {"movie_data", data}};
}

std::optional<QJsonObject> Catalogue::seriesInfo(int id) const
{
    const int index = id - firstSeriesId;
    // Out-of-range ids give nullopt, in the same way that vodInfo handles unknown movies.
    if (index < 0 || index >= m_series.size())
        return std::nullopt;
    const Series &series = m_series.at(index);
    QJsonArray seasons;
    QJsonObject episodes;
    // Episodes are stored season by season, so each season's summary is appended the first time
    // its key appears, and the seasons come out in ascending order.
    for (const Episode &episode : series.episodes) {
        const QString key = QString::number(episode.season);
        if (!episodes.contains(key)) {
            // Counts the season's episodes by scanning the whole episode list.
            int count = 0;
            for (const Episode &other : series.episodes)
                count += other.season == episode.season ? 1 : 0;
            // The season id is series id times 10 plus season, so series 5003 season 2 gives
            // 50032.
            seasons.append(QJsonObject{
                {"air_date", QStringLiteral("%1-09-01").arg(series.year + episode.season - 1)},
                {"episode_count", count},
                {"id", series.id * 10 + episode.season},
                {"name", QStringLiteral("Season %1").arg(episode.season)},
                {"overview", ""},
                {"season_number", episode.season},
                {"cover", image("cover", series.id)},
                {"cover_big", image("backdrop", series.id)},
            });
        }
        // The season's array is copied out, extended and written back by the insert below, because
        // a nested QJsonArray cannot be appended to in place.
        QJsonArray list = episodes.value(key).toArray();
        // The title reads like "Name - S02E03 - The Return". added moves forward by episode.id %
        // 100 days, which is season*10 + number, so S2E3 comes 23 days after the series.
        list.append(QJsonObject{
            {"id", QString::number(episode.id)},
            {"episode_num", episode.number},
            {"title", QStringLiteral("%1 - S%2E%3 - %4")
                          .arg(series.name)
                          .arg(episode.season, 2, 10, QLatin1Char('0'))
                          .arg(episode.number, 2, 10, QLatin1Char('0'))
                          .arg(episode.title)},
            {"container_extension", episodeExtension},
            {"info", QJsonObject{{"movie_image", image("still", episode.id)},
                                 {"plot", QStringLiteral("%1: %2.").arg(series.name, episode.title)},
                                 {"releasedate", QStringLiteral("%1-09-%2")
                                                     .arg(series.year + episode.season - 1)
                                                     .arg(episode.number, 2, 10, QLatin1Char('0'))},
                                 {"rating", series.rating},
                                 {"duration_secs", 20},
                                 {"duration", "00:00:20"}}},
            {"custom_sid", ""},
            {"added", QString::number(series.added + episode.id % 100 * 86400)},
            {"season", episode.season},
            {"direct_source", ""},
        });
        episodes.insert(key, list);
    }
    return QJsonObject{{"seasons", seasons}, {"info", seriesFields(series)}, {"episodes", episodes}};
}

Catalogue::CatchUp Catalogue::catchUpOf(const Channel &channel) const
{
    // Non-archived channels get no catch-up. Archived ones cycle through five styles by index/3,
    // so channels 1, 4, 7, 10, 13 get shift, standard, append, xtream, flussonic, and channel 16
    // wraps back to shift.
    if (!channel.archived)
        return CatchUp::none;
    static const CatchUp order[] = {CatchUp::shift, CatchUp::standard, CatchUp::append, CatchUp::xtream,
                                    CatchUp::flussonic};
    return order[((channel.id - firstChannelId) / 3) % 5];
}

QByteArray Catalogue::m3uChannel(const Channel &channel, const QByteArray &group, const QByteArray &account,
                                 bool hls) const
{
    const QByteArray base = m_baseUrl.toUtf8();
    const QByteArray id = QByteArray::number(channel.id);
    const QByteArray name = channel.name.toUtf8();
    // account is "/user/password/", so the address reads base/live/user/password/id plus .ts or
    // .m3u8.
    QByteArray address = base + "/live" + account + id + (hls ? ".m3u8" : ".ts");
    // Every catch-up address points back here: see ProviderServer's catch-up routes.
    QByteArray catchUp;
    switch (catchUpOf(channel)) {
    case CatchUp::none:
        break;
    case CatchUp::shift:
        catchUp = "catchup=\"shift\" ";
        break;
    case CatchUp::standard:
        // ${start} and the braced placeholders are written literally, for the player to fill in.
        catchUp = "catchup=\"default\" catchup-source=\"" + base + "/catchup" + account + id +
                  "/${start}-{duration}.ts?day={Y}-{m}-{d}&time={H}{M}{S}&now={lutc}\" ";
        break;
    case CatchUp::append:
        catchUp = "catchup=\"append\" catchup-source=\"?utc={utc}&end={utcend}\" catchup-days=\"2\" ";
        break;
    case CatchUp::xtream:
        catchUp = "catchup=\"xc\" ";
        break;
    case CatchUp::flussonic:
        catchUp = "catchup=\"fs\" ";
        // The flussonic style also replaces the stream address with an index.m3u8 or mpegts path
        // under /fs.
        address = base + "/fs" + account + id + (hls ? "/index.m3u8" : "/mpegts");
        break;
    }
    return "#EXTINF:-1 tvg-id=\"ch" + id + ".qev\" " + catchUp + "tvg-name=\"" + name + "\" tvg-logo=\"" +
           base + "/images/logo/" + id + ".png\" group-title=\"" + group + "\"," + name + "\n" + address +
           "\n";
}

QByteArray Catalogue::m3u(const QString &user, const QString &password, bool hls) const
{
    // Newlines separate user, password and format in the key, so each account and format builds
    // its playlist once. The lock is held for the whole build, so concurrent first requests wait
    // on each other.
    const QString key = user + '\n' + password + (hls ? "\nhls" : "\nts");
    std::lock_guard lock(m_m3uMutex);
    if (const auto cached = m_m3uCache.constFind(key); cached != m_m3uCache.constEnd())
        return *cached;

    auto categoryNames = [](const QVector<Category> &categories) {
        QHash<QString, QByteArray> names;
        for (const Category &category : categories)
            names.insert(category.id, category.name.toUtf8());
        return names;
    };
    const auto liveNames = categoryNames(m_liveCategories);
    const auto vodNames = categoryNames(m_vodCategories);
    const auto seriesNames = categoryNames(m_seriesCategories);
    const QByteArray base = m_baseUrl.toUtf8();
    const QByteArray account = "/" + user.toUtf8() + "/" + password.toUtf8() + "/";
    // The header names the guide and the archive days of the entries with catch-up.
    QByteArray out = "#EXTM3U x-tvg-url=\"" + base + "/guide.xml.gz\" catchup-days=\"3\"\n";
    // Movie and episode entries have an empty tvg-id because the guide covers only channels.
    auto entry = [&](const QByteArray &name, const char *imageKind, int id, const QByteArray &group,
                     const char *kind, const QByteArray &file) {
        out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + name + "\" tvg-logo=\"" + base + "/images/" +
               imageKind + "/" + QByteArray::number(id) + ".png\" group-title=\"" + group + "\"," + name +
               "\n" + base + "/" + kind + account + file + "\n";
    };
    for (const Channel &channel : m_channels)
        out += m3uChannel(channel, liveNames.value(channel.categoryId), account, hls);
    for (const Movie &movie : m_movies) {
        entry(movie.name.toUtf8(), "poster", movie.id, vodNames.value(movie.categoryId), "movie",
              QByteArray::number(movie.id) + "." + movieExtension);
    }
    for (const Series &series : m_series) {
        const QByteArray name = series.name.toUtf8();
        for (const Episode &episode : series.episodes) {
            // Produces suffixes such as " S02 E03".
            const QByteArray title = name + QStringLiteral(" S%1 E%2")
                                                .arg(episode.season, 2, 10, QLatin1Char('0'))
                                                .arg(episode.number, 2, 10, QLatin1Char('0'))
                                                .toUtf8();
            entry(title, "still", episode.id, seriesNames.value(series.categoryId), "series",
                  QByteArray::number(episode.id) + "." + episodeExtension);
        }
    }
    // Two extra entries at the end point to the same guarded path. The first passes user agent and
    // referrer as EXTVLCOPT lines; the second appends them after a pipe, percent-encoded.
    const QByteArray guarded = base + guardedPath;
    const QByteArray agent = guardedUserAgent;
    const QByteArray referrer = guardedReferrer().toUtf8();
    // The guarded entries use the first channel's group, or "Live" when there are no channels.
    const QByteArray guardedGroup =
        m_channels.isEmpty() ? "Live" : liveNames.value(m_channels.first().categoryId);
    const auto guardedEntry = [&](const QByteArray &name) {
        return "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + name + "\" tvg-logo=\"" + base +
               "/images/logo/1.png\" group-title=\"" + guardedGroup + "\"," + name + "\n";
    };
    out += guardedEntry("Guarded Channel") + "#EXTVLCOPT:http-user-agent=" + agent +
           "\n#EXTVLCOPT:http-referrer=" + referrer + "\n" + guarded + "\n";
    out += guardedEntry("Guarded Channel Suffix") + guarded +
           "|User-Agent=" + QUrl::toPercentEncoding(agent) + "&Referer=" + QUrl::toPercentEncoding(referrer) +
           "\n";
    // The cache gains one entry for each distinct user, password and format.
    m_m3uCache.insert(key, out);
    return out;
}

QByteArray gzipped(const QByteArray &data)
{
    z_stream stream{};
    // windowBits 15 + 16 makes zlib write a gzip header and trailer instead of a zlib one. Any
    // failure returns an empty array.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // The output is sized by deflateBound, so a single deflate call with Z_FINISH can complete.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return {};
    // Shrinks the buffer from the bound down to the real compressed size.
    out.truncate(qsizetype(stream.total_out));
    return out;
}
