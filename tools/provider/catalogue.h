#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <QHash>

#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// The Xtream Codes catalogue the provider serves: live channels, movies and series with
// categories, programme guides and details. Everything is derived from the item's index,
// so the same size always gives the same catalogue.
// The gzip form of `data` (empty on failure), made quickly rather than small: it only has to
// cross loopback.
QByteArray gzipped(const QByteArray &data);

class Catalogue
{
public:
    struct Category
    {
        QString id;
        QString name;
    };
    struct Channel
    {
        int id{0};
        QString name;
        QString categoryId;
        bool archived{false};
        qint64 added{0};
    };
    struct Movie
    {
        int id{0};
        QString name;
        QString categoryId;
        QString rating;
        int year{0};
        qint64 added{0};
        QString genre;
    };
    struct Episode
    {
        int id{0};
        int season{0};
        int number{0};
        QString title;
    };
    struct Series
    {
        int id{0};
        QString name;
        QString categoryId;
        QString rating;
        int year{0};
        qint64 added{0};
        QString genre;
        QVector<Episode> episodes; // season after season
    };

    Catalogue(int size, QString baseUrl) : Catalogue(size, size, size, std::move(baseUrl)) {}
    Catalogue(int channels, int movies, int series, QString baseUrl);

    QByteArray liveCategories() const { return m_liveCategoriesJson; }
    QByteArray vodCategories() const { return m_vodCategoriesJson; }
    QByteArray seriesCategories() const { return m_seriesCategoriesJson; }
    // The three item lists are built on first use: large catalogues then start at once.
    QByteArray liveStreams() const;
    QByteArray vodStreams() const;
    QByteArray seriesList() const;

    // {"epg_listings": [...]} from three days back to two days ahead of now.
    QJsonObject guide(int streamId, qint64 now) const;
    // The same programmes of the first channels (at most guideChannels) as a gzip XMLTV guide;
    // each channel's id is its M3U entry's tvg-id, "ch<id>.qev".
    QByteArray xmltvGuide(qint64 now) const;
    static constexpr int guideChannels = 2000;
    // How the M3U entry of an archived channel reaches its archive, in turn from the first.
    enum class CatchUp { none, shift, standard, append, xtream, flussonic };
    CatchUp catchUpOf(const Channel &channel) const;
    std::optional<QJsonObject> vodInfo(int id) const;
    std::optional<QJsonObject> seriesInfo(int id) const;
    // The account's catalogue as an extended M3U text; live addresses end in ".m3u8" when
    // hls is set, ".ts" otherwise.
    QByteArray m3u(const QString &user, const QString &password, bool hls) const;

    const Channel *channel(int id) const;
    const Movie *movie(int id) const;
    const Episode *episode(int id) const;

    static constexpr const char *movieExtension = "mkv";
    static constexpr const char *episodeExtension = "mp4";

    // A live stream that answers only requests carrying this user agent and the referrer
    // below. The M3U lists end with two entries of it: one names the headers in option
    // lines, the other in its address's "|User-Agent=...&Referer=..." suffix.
    static constexpr const char *guardedPath = "/guarded/live.ts";
    static constexpr const char *guardedUserAgent = "QevGuarded/2.1 (X11; Linux x86_64)";
    QString guardedReferrer() const { return m_baseUrl + "/portal/"; }

private:
    struct Programme
    {
        qint64 start{0};
        qint64 stop{0};
        QString title;
    };
    // The guide of a channel, from three days back to two days ahead of now.
    QVector<Programme> programmes(int streamId, qint64 now) const;
    // The #EXTINF line and address of a live channel in an M3U list.
    QByteArray m3uChannel(const Channel &channel, const QByteArray &group, const QByteArray &account,
                          bool hls) const;
    QString image(const char *kind, int id) const;
    QByteArray buildLiveStreams() const;
    QByteArray buildVodStreams() const;
    QByteArray buildSeries() const;
    // The fields a series carries both in the series list and in its own info, handed to
    // `put` one by one.
    void forEachSeriesField(const Series &series,
                            const std::function<void(const char *, const QJsonValue &)> &put) const;
    QJsonObject seriesFields(const Series &series) const;

    QString m_baseUrl{};
    QVector<Category> m_liveCategories{};
    QVector<Category> m_vodCategories{};
    QVector<Category> m_seriesCategories{};
    QVector<Channel> m_channels{};
    QVector<Movie> m_movies{};
    QVector<Series> m_series{};
    QByteArray m_liveCategoriesJson{};
    QByteArray m_vodCategoriesJson{};
    QByteArray m_seriesCategoriesJson{};
    mutable std::once_flag m_liveOnce{}, m_vodOnce{}, m_seriesOnce{};
    mutable QByteArray m_liveStreamsJson{};
    mutable QByteArray m_vodStreamsJson{};
    mutable QByteArray m_seriesJson{};
    mutable std::mutex m_m3uMutex{};
    mutable QHash<QString, QByteArray> m_m3uCache{};
};
