/*
 * Turns the details JSON of an Xtream Codes series into season and episode models, merged with the
 * viewing history. buildEpisods checks the shape first, then walks the "episodes" groups in the
 * order recorded in the reply. For each group it takes the matching season from the "seasons"
 * array or makes one up. It then fills in each episode's title, image and history marks before
 * building the model. Any mismatch in shape throws ModelError and nothing is returned.
 */
#include "blocs/episods/episod_builder.h"

#include "models/json_rules.h"
#include "models/model_error.h"

#include <QHash>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace {

// An entry matches when the text before its first dash equals `key`, and its fraction is read
// after its last dash. For example, "12:7-0.35" with key "12:7" gives 0.35; no match gives 0.0,
// and a fraction that does not parse also reads as 0.
double positionOf(const QStringList &continueList, const QString &key)
{
    for (const QString &entry : continueList) {
        const qsizetype dash = entry.indexOf(u'-');
        if (dash >= 0 && QStringView(entry).left(dash) == key)
            return entry.mid(entry.lastIndexOf(u'-') + 1).toDouble();
    }
    return 0.0;
}

// The server's seasons by number, the first of a repeated number counting.
QHash<QString, const SeasonModel *> seasonsByNumber(const SeasonList &known)
{
    // The values point into `known`, so the caller must keep that list alive and unchanged while
    // it uses the hash.
    QHash<QString, const SeasonModel *> byNumber;
    byNumber.reserve(known.size());
    for (const SeasonModel &season : known)
        if (!byNumber.contains(season.number))
            byNumber.insert(season.number, &season);
    return byNumber;
}

} // namespace

BuiltEpisods buildEpisods(const ContentModel &series, const DetailsReply &details,
                          const EpisodHistory &history, const QString &seasonWord)
{
    const QJsonValue seasonsValue = details.json.value("seasons"_L1);
    const QJsonValue episodesValue = details.json.value("episodes"_L1);
    if (!seasonsValue.isArray())
        throw ModelError("\"seasons\" is not a list");
    if (!episodesValue.isObject())
        throw ModelError("\"episodes\" is not an object");

    SeasonList known;
    for (const QJsonValue &season : seasonsValue.toArray()) {
        if (!season.isObject())
            throw ModelError("a season is not an object");
        known.append(SeasonModel::fromJson(season.toObject()));
    }

    // `known` is not changed after this, which keeps the season pointers valid for the whole
    // build.
    const QHash<QString, const SeasonModel *> byNumber = seasonsByNumber(known);
    auto knownSeason = [&byNumber](const QString &number) { return byNumber.value(number); };

    const QJsonObject groups = episodesValue.toObject();
    QStringList keys = details.episodeKeys;
    // QJsonObject returns its keys sorted as text, so in this fallback "10" comes before "2".
    if (keys.size() != groups.size()) // the order was not recorded: fall back to the object's own
        keys = groups.keys();

    BuiltEpisods built;
    for (const QString &key : std::as_const(keys)) {
        const QJsonValue group = groups.value(key);
        if (!group.isArray())
            throw ModelError("episodes of season " + key.toStdString() + " are not a list");

        // A season the server describes is copied as is. Otherwise the key must parse as an
        // integer, and a season named from `seasonWord`, for example "Season 3", is made with the
        // series icon as its cover.
        if (const SeasonModel *season = knownSeason(key)) {
            built.seasons.append(*season);
        } else {
            bool isNumber = false;
            const qint64 number = key.toLongLong(&isNumber);
            if (!isNumber)
                throw ModelError("season key " + key.toStdString() + " is not a number");
            built.seasons.append(SeasonModel::fromJson(QJsonObject{{u"name"_s, seasonWord + u' ' + key},
                                                                   {u"season_number"_s, number},
                                                                   {u"cover"_s, series.icon()}}));
        }

        for (const QJsonValue &item : group.toArray()) {
            if (!item.isObject())
                throw ModelError("an episode is not an object");
            QJsonObject episode = item.toObject();
            const QJsonValue info = episode.value("info"_L1);
            if (!info.isObject())
                throw ModelError("an episode has no \"info\"");

            QJsonValue image = info.toObject().value("movie_image"_L1);
            // A missing or null image falls back to the cover of the season the episode names, or
            // to the series icon when that season is unknown or not given as text.
            if (image.isNull() || image.isUndefined()) {
                // A numeric "season" never names a season: season numbers are texts.
                const QJsonValue seasonOf = episode.value("season"_L1);
                const SeasonModel *season = seasonOf.isString() ? knownSeason(seasonOf.toString()) : nullptr;
                image = season ? season->cover : series.icon();
            }

            const QJsonValue ownTitle = episode.value("title"_L1);
            QString title;
            // An empty title counts as missing. The fallback joins the series title and the
            // episode number, for example "Show-4", and ends in a bare dash when the number is
            // absent.
            if (ownTitle.isString() && !ownTitle.toString().isEmpty()) {
                title = ownTitle.toString();
            } else {
                const QJsonValue number = episode.value("episode_num"_L1);
                title = series.title() + u'-' +
                        (number.isNull() || number.isUndefined() ? QString() : JsonRules::textForm(number));
            }

            const QString episodeId = JsonRules::textForm(episode.value("id"_L1));
            // Favorites and watched entries are keyed "series-episode", but the continue list uses
            // "series:episode", which is why the resume key below is built separately.
            const QString historyKey = series.id() + u'-' + episodeId;
            episode.insert(u"title"_s, title);
            episode.insert(u"series_id"_s, series.id());
            episode.insert(u"movie_image"_s, image);
            episode.insert(u"liked"_s, history.favorites.contains(historyKey));
            episode.insert(u"watched"_s, history.watched.contains(historyKey));
            episode.insert(u"progress"_s, positionOf(history.continueList, series.id() + u':' + episodeId));
            // The model is built from the enriched JSON, so the inserted fields override what the
            // server sent under the same names.
            built.episods.append(std::make_shared<EpisodModel>(EpisodModel::fromJson(episode)));
        }
    }
    return built;
}
