#include "models/channel_model.h"

#include "models/json_rules.h"

using namespace Qt::StringLiterals;

namespace {

const QString &tsText()
{
    static const QString text = QStringLiteral("ts");
    return text;
}

} // namespace

ProgramModel ProgramModel::fromJson(const QJsonObject &json)
{
    ProgramModel model;
    model.id = JsonRules::requiredText(json, "id"_L1);
    model.title = JsonRules::textOr(json, "title"_L1, JsonRules::unknownText());
    model.startTimestamp = JsonRules::requiredText(json, "start_timestamp"_L1);
    model.stopTimestamp = JsonRules::requiredText(json, "stop_timestamp"_L1);
    // Servers send the archive mark as 1 or "1".
    model.hasArchive = JsonRules::textFormOr(json, "has_archive"_L1, u"0"_s) == "1"_L1;
    JsonRules::validateText(json, "channel_id"_L1);
    return model;
}

ChannelModel ChannelModel::fromJson(const QJsonObject &json)
{
    ChannelModel model;
    model.id = JsonRules::textForm(json.value("stream_id"_L1));
    model.title = JsonRules::orUnknown(JsonRules::textFormOr(json, "name"_L1, JsonRules::unknownText()));
    model.icon = JsonRules::textOr(json, "stream_icon"_L1, QString());
    model.number = JsonRules::textFormOr(json, "num"_L1, QString());
    model.extension = JsonRules::textOr(json, "container_extension"_L1, tsText());
    // Only the number 1 marks an archive here; the text "1" does not.
    const QJsonValue archive = json.value("tv_archive"_L1);
    model.tvArchived = archive.isDouble() && archive.toDouble() == 1.0;
    model.categoryId = JsonRules::textOr(json, "category_id"_L1, QString());
    model.m3uUrl = JsonRules::textOr(json, "m3u_url"_L1, QString());
    model.liked = JsonRules::flag(json, "liked"_L1);
    model.watched = JsonRules::flag(json, "watched"_L1);
    JsonRules::validateText(json, "stream_type"_L1);
    JsonRules::validateText(json, "added"_L1);
    return model;
}

ChannelModel ChannelModel::fromM3u(QString id, const QString &name, QString icon, QString categoryId,
                                   QString m3uUrl, bool liked, bool watched)
{
    ChannelModel model;
    model.id = std::move(id);
    model.title = JsonRules::orUnknown(name);
    model.icon = std::move(icon);
    model.extension = tsText();
    model.categoryId = std::move(categoryId);
    model.m3uUrl = std::move(m3uUrl);
    model.liked = liked;
    model.watched = watched;
    return model;
}
