#include "models/content_model.h"

#include "models/json_rules.h"

using namespace Qt::StringLiterals;

namespace {

const QString &zeroRating()
{
    static const QString text = QStringLiteral("0.0");
    return text;
}

const QString &zeroText()
{
    static const QString text = QStringLiteral("0");
    return text;
}

} // namespace

ContentModel ContentModel::fromJson(const QJsonObject &json)
{
    ContentModel model;
    model.id = JsonRules::requiredText(json, "id"_L1);
    model.categoryId = JsonRules::requiredText(json, "category_id"_L1);
    model.title = JsonRules::orUnknown(JsonRules::textFormOr(json, "title"_L1, JsonRules::unknownText()));
    model.icon = JsonRules::textOr(json, "icon"_L1, QString());
    model.rating = JsonRules::textOr(json, "rating"_L1, zeroRating());
    model.extension = JsonRules::textOr(json, "extension"_L1, QString());
    model.added = JsonRules::textOr(json, "added"_L1, zeroText());
    if (model.added.isEmpty())
        model.added = zeroText();
    model.m3uUrl = JsonRules::textOr(json, "m3u_url"_L1, QString());
    model.trailer = JsonRules::textOr(json, "trailer"_L1, QString());
    model.liked = JsonRules::flag(json, "liked"_L1);
    model.watched = JsonRules::flag(json, "watched"_L1);
    model.progress = JsonRules::real(json, "progress"_L1);
    JsonRules::validateText(json, "rating5"_L1);
    return model;
}

ContentModel ContentModel::fromM3u(QString id, QString categoryId, const QString &title, QString icon,
                                   QString m3uUrl, bool liked, bool watched)
{
    ContentModel model;
    model.id = std::move(id);
    model.categoryId = std::move(categoryId);
    model.title = JsonRules::orUnknown(title);
    model.icon = std::move(icon);
    model.rating = zeroRating();
    model.added = zeroText();
    model.m3uUrl = std::move(m3uUrl);
    model.liked = liked;
    model.watched = watched;
    return model;
}
