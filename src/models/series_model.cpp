/*
 * Builds season and episode models from JSON or from a parsed playlist entry, and derives an
 * entry's series id and season number from its raw text bytes. Each episode accessor hands
 * m_texts.read both a Texts field and an M3uEntry accessor, so the same accessor serves a model
 * made from texts and one made from an entry.
 */
#include "models/series_model.h"

#include "models/json_rules.h"

using namespace Qt::StringLiterals;

namespace {

// A function-local static, so the JSON default and the entry's extension are one shared string
// returned by reference.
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
    // Their results are not used, and nothing from these two keys goes into the model.
    JsonRules::validateText(json, "releaseDate"_L1);
    JsonRules::validateText(json, "cover_big"_L1);
    return model;
}

EpisodModel::Texts EpisodModel::Texts::fromEntry(const M3uEntry &entry)
{
    // Calls each accessor once, in the order of the Texts fields, so the result holds its own
    // strings rather than reading from the entry.
    const EpisodModel model(entry);
    return {model.id(),     model.seriesId(),  model.title(), model.icon(),
            model.season(), model.extension(), model.m3uUrl()};
}

// A playlist's episodes are titled by their whole name and play as mp4.
QString EpisodModel::id() const
{
    return m_texts.read(&Texts::id, &M3uEntry::idText);
}

QString EpisodModel::seriesId() const
{
    return m_texts.read(&Texts::seriesId, &M3uEntry::seriesId);
}

QString EpisodModel::title() const
{
    return m_texts.read(&Texts::title, &M3uEntry::name);
}

QString EpisodModel::icon() const
{
    return m_texts.read(&Texts::icon, &M3uEntry::logo);
}

QString EpisodModel::season() const
{
    return m_texts.read(&Texts::season, &M3uEntry::seasonNumber);
}

QString EpisodModel::extension() const
{
    return m_texts.read(&Texts::extension, [](const M3uEntry &) { return mp4Text(); });
}

QString EpisodModel::m3uUrl() const
{
    return m_texts.read(&Texts::m3uUrl, &M3uEntry::address);
}

EpisodModel EpisodModel::fromJson(const QJsonObject &json)
{
    Texts texts;
    texts.id = JsonRules::requiredText(json, "id"_L1);
    texts.seriesId = JsonRules::textForm(json.value("series_id"_L1));
    texts.title = JsonRules::textOr(json, "title"_L1, JsonRules::unknownText());
    texts.icon = JsonRules::textOr(json, "movie_image"_L1, QString());
    // Unlike the required id, these fall back when the key gives no text: season to "1", extension
    // to mp4.
    texts.season = JsonRules::textFormOr(json, "season"_L1, u"1"_s);
    texts.extension = JsonRules::textOr(json, "container_extension"_L1, mp4Text());
    texts.m3uUrl = JsonRules::textOr(json, "m3u_url"_L1, QString());
    EpisodModel model(std::move(texts));
    // The flags and progress are not part of Texts, so they are set on the model after it is
    // built.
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
    // codeAt is the episode code's offset from the name's start, so at most that many bytes are
    // kept; e.g. "My Show - S01E02" keeps "My Show - " and yields "MyShow".
    id.reserve(codeAt);
    // Blanks, "-" and "," are left out, as the parser's grouping does: history entries are
    // joined with "," and episode keys use "-".
    for (const char *end = p + codeAt; p != end; ++p) {
        if (*p != ' ' && *p != '-' && *p != ',')
            id.append(*p);
    }
    return QString::fromUtf8(id);
}

QString M3uEntry::seasonNumber() const
{
    const char *code = part->text + nameAt + codeAt;
    // The two bytes after the code's first character are read as decimal digits; e.g. "S05E03"
    // gives 0*10+5, written as "5" with no leading zero.
    return QString::number((code[1] - '0') * 10 + (code[2] - '0'));
}
