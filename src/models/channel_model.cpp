/*
 * Reads programme and channel records from server JSON and serves channel fields from either those
 * JSON texts or an M3U playlist line. Each ChannelModel accessor hands m_texts.read both a Texts
 * member and an M3uEntry getter, so the same field comes out whichever source built the model.
 * Texts::fromEntry turns an entry's values into a plain Texts, and M3uEntry::attribute pulls one
 * quoted attribute out of the entry's raw line.
 */
#include "models/channel_model.h"

#include "models/json_rules.h"

using namespace Qt::StringLiterals;

namespace {

// A function-local static, so the default extension text is built once, on first use.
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
    // "channel_id" is checked by validateText but not kept in the model.
    JsonRules::validateText(json, "channel_id"_L1);
    return model;
}

ChannelModel::Texts ChannelModel::Texts::fromEntry(const M3uEntry &entry)
{
    // A model over the entry yields each field by the playlist rules; fromEntry then keeps those
    // values as plain texts.
    const ChannelModel model(entry);
    return {model.id(),        model.title(),      model.icon(),   model.number(),
            model.extension(), model.categoryId(), model.m3uUrl(), model.epgChannelId()};
}

// A playlist's channels: the same rules for text values as fromJson, without a JSON map.
QString ChannelModel::id() const
{
    return m_texts.read(&Texts::id, &M3uEntry::idText);
}

QString ChannelModel::title() const
{
    return m_texts.read(&Texts::title,
                        [](const M3uEntry &entry) { return JsonRules::orUnknown(entry.name()); });
}

QString ChannelModel::icon() const
{
    return m_texts.read(&Texts::icon, &M3uEntry::logo);
}

QString ChannelModel::number() const
{
    // A playlist line gives no channel number, so such channels show the bare title in
    // numberedTitle.
    return m_texts.read(&Texts::number, [](const M3uEntry &) { return QString(); });
}

QString ChannelModel::numberedTitle() const
{
    const QString shown = number();
    // Example: number "7" and title "News" give "7. News"; an empty number gives just "News".
    return shown.isEmpty() ? title() : shown + QStringLiteral(". ") + title();
}

QString ChannelModel::extension() const
{
    // Channels from a playlist line are always taken as "ts" streams.
    return m_texts.read(&Texts::extension, [](const M3uEntry &) { return tsText(); });
}

QString ChannelModel::categoryId() const
{
    return m_texts.read(&Texts::categoryId, &M3uEntry::categoryId);
}

QString ChannelModel::m3uUrl() const
{
    return m_texts.read(&Texts::m3uUrl, &M3uEntry::address);
}

QString ChannelModel::epgChannelId() const
{
    return m_texts.read(&Texts::epgChannelId,
                        [](const M3uEntry &entry) { return entry.attribute("tvg-id"); });
}

ChannelModel ChannelModel::fromJson(const QJsonObject &json)
{
    Texts texts;
    texts.id = JsonRules::textForm(json.value("stream_id"_L1));
    texts.title = JsonRules::orUnknown(JsonRules::textFormOr(json, "name"_L1, JsonRules::unknownText()));
    texts.icon = JsonRules::textOr(json, "stream_icon"_L1, QString());
    texts.number = JsonRules::textFormOr(json, "num"_L1, QString());
    // An absent "container_extension" falls back to "ts", the same default that playlist channels
    // get.
    texts.extension = JsonRules::textOr(json, "container_extension"_L1, tsText());
    texts.categoryId = JsonRules::textOr(json, "category_id"_L1, QString());
    texts.m3uUrl = JsonRules::textOr(json, "m3u_url"_L1, QString());
    texts.epgChannelId = JsonRules::textFormOr(json, "epg_channel_id"_L1, QString());
    ChannelModel model(std::move(texts));
    // Only the number 1 marks an archive here; the text "1" does not.
    const QJsonValue archive = json.value("tv_archive"_L1);
    // A JSON 1 or 1.0 marks the archive; the text "1", true and 2 do not.
    model.tvArchived = archive.isDouble() && archive.toDouble() == 1.0;
    model.liked = JsonRules::flag(json, "liked"_L1);
    model.watched = JsonRules::flag(json, "watched"_L1);
    // "stream_type" and "added" are only checked, not kept.
    JsonRules::validateText(json, "stream_type"_L1);
    JsonRules::validateText(json, "added"_L1);
    return model;
}

QString M3uEntry::attribute(const char *name) const
{
    const QByteArrayView line = this->line();
    // The key is the name followed by =" so that only a quoted value is matched; for "tvg-id" the
    // search text is tvg-id=".
    const QByteArray key = QByteArray(name) + "=\"";
    qsizetype from = 0;
    while (true) {
        const qsizetype at = line.indexOf(key, from);
        if (at < 0)
            return {};
        // The search resumes past this match, so when the match is the tail of a longer name such
        // as xtvg-id, a later occurrence is tried next; a match at the very start of the line is
        // accepted.
        from = at + key.size();
        // A whole attribute name: a blank before it.
        if (at > 0 && line.at(at - 1) != ' ' && line.at(at - 1) != '\t')
            continue;
        // The value ends at the next quote, and with no closing quote the attribute is taken as
        // absent. Example: tvg-id="  bbc1 " gives "bbc1" after trimming.
        const qsizetype end = line.indexOf('"', from);
        if (end < 0)
            return {};
        return QString::fromUtf8(line.sliced(from, end - from)).trimmed();
    }
}
