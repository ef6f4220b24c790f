#include "models/series_model.h"

#include "models/json_rules.h"

using namespace Qt::StringLiterals;

namespace {

const QString &mp4Text()
{
    static const QString text = QStringLiteral("mp4");
    return text;
}

} // namespace

SeasonModel SeasonModel::fromJson(const QJsonObject &json)
{
    SeasonModel model;
    model.title = JsonRules::textOr(json, "name"_L1, JsonRules::unknownText());
    model.cover = JsonRules::textOr(json, "cover"_L1, QString());
    model.number = JsonRules::textForm(json.value("season_number"_L1));
    JsonRules::validateText(json, "releaseDate"_L1);
    JsonRules::validateText(json, "cover_big"_L1);
    return model;
}

EpisodModel EpisodModel::fromJson(const QJsonObject &json)
{
    EpisodModel model;
    model.id = JsonRules::requiredText(json, "id"_L1);
    model.seriesId = JsonRules::textForm(json.value("series_id"_L1));
    model.title = JsonRules::textOr(json, "title"_L1, JsonRules::unknownText());
    model.icon = JsonRules::textOr(json, "movie_image"_L1, QString());
    model.season = JsonRules::textFormOr(json, "season"_L1, u"1"_s);
    model.extension = JsonRules::textOr(json, "container_extension"_L1, mp4Text());
    model.m3uUrl = JsonRules::textOr(json, "m3u_url"_L1, QString());
    model.liked = JsonRules::flag(json, "liked"_L1);
    model.watched = JsonRules::flag(json, "watched"_L1);
    model.progress = JsonRules::real(json, "progress"_L1);
    JsonRules::validateText(json, "added"_L1);
    return model;
}

EpisodModel EpisodModel::fromM3u(QString id, QString seriesId, QString title, QString icon, QString season,
                                 QString m3uUrl, bool liked, bool watched)
{
    EpisodModel model;
    model.id = std::move(id);
    model.seriesId = std::move(seriesId);
    model.title = std::move(title);
    model.icon = std::move(icon);
    model.season = std::move(season);
    model.extension = mp4Text();
    model.m3uUrl = std::move(m3uUrl);
    model.liked = liked;
    model.watched = watched;
    return model;
}
