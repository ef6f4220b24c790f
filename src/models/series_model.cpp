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

EpisodModel::Texts EpisodModel::Texts::fromEntry(const M3uEntry &entry)
{
    const EpisodModel model(entry);
    return {model.id(),     model.seriesId(),  model.title(), model.icon(),
            model.season(), model.extension(), model.m3uUrl()};
}

// A playlist's episodes are titled by their whole name and play as mp4.
QString EpisodModel::id() const
{
    if (const M3uEntry *entry = m_texts.entry())
        return entry->idText();
    return m_texts.owned().id;
}

QString EpisodModel::seriesId() const
{
    if (const M3uEntry *entry = m_texts.entry())
        return entry->seriesId();
    return m_texts.owned().seriesId;
}

QString EpisodModel::title() const
{
    if (const M3uEntry *entry = m_texts.entry())
        return entry->name();
    return m_texts.owned().title;
}

QString EpisodModel::icon() const
{
    if (const M3uEntry *entry = m_texts.entry())
        return entry->logo();
    return m_texts.owned().icon;
}

QString EpisodModel::season() const
{
    if (const M3uEntry *entry = m_texts.entry())
        return entry->seasonNumber();
    return m_texts.owned().season;
}

QString EpisodModel::extension() const
{
    return m_texts.entry() ? mp4Text() : m_texts.owned().extension;
}

QString EpisodModel::m3uUrl() const
{
    if (const M3uEntry *entry = m_texts.entry())
        return entry->address();
    return m_texts.owned().m3uUrl;
}

EpisodModel EpisodModel::fromJson(const QJsonObject &json)
{
    Texts texts;
    texts.id = JsonRules::requiredText(json, "id"_L1);
    texts.seriesId = JsonRules::textForm(json.value("series_id"_L1));
    texts.title = JsonRules::textOr(json, "title"_L1, JsonRules::unknownText());
    texts.icon = JsonRules::textOr(json, "movie_image"_L1, QString());
    texts.season = JsonRules::textFormOr(json, "season"_L1, u"1"_s);
    texts.extension = JsonRules::textOr(json, "container_extension"_L1, mp4Text());
    texts.m3uUrl = JsonRules::textOr(json, "m3u_url"_L1, QString());
    EpisodModel model(std::move(texts));
    model.liked = JsonRules::flag(json, "liked"_L1);
    model.watched = JsonRules::flag(json, "watched"_L1);
    model.progress = JsonRules::real(json, "progress"_L1);
    JsonRules::validateText(json, "added"_L1);
    return model;
}

QString M3uEntry::seriesId() const
{
    const char *p = part->text + nameAt;
    QByteArray id;
    id.reserve(codeAt);
    for (const char *end = p + codeAt; p != end; ++p) {
        if (*p != ' ' && *p != '-')
            id.append(*p);
    }
    return QString::fromUtf8(id);
}

QString M3uEntry::seasonNumber() const
{
    const char *code = part->text + nameAt + codeAt;
    return QString::number((code[1] - '0') * 10 + (code[2] - '0'));
}
