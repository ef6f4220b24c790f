/*
 * Gives each ContentModel text from one of two sources through RecordTexts::read: a playlist
 * entry, where the text is built when asked with the defaults below, or stored texts. fromJson
 * builds owned texts from a JSON map under JsonRules and throws ModelError when a required value
 * is missing or has the wrong type. Texts::fromEntry turns every entry-derived text into strings
 * at once, so a copy of the record can own its texts.
 */
#include "models/content_model.h"

#include "models/json_rules.h"

using namespace Qt::StringLiterals;

namespace {

// One shared instance, so the default costs no allocation in each record that uses it.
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

bool isSeries(const M3uEntry &entry)
{
    return entry.kind == M3uEntry::Kind::series;
}

} // namespace

// Goes through a temporary model over the entry so each text gets exactly the entry default its
// accessor applies. The brace order must follow the member order of Texts.
ContentModel::Texts ContentModel::Texts::fromEntry(const M3uEntry &entry)
{
    const ContentModel model(entry);
    return {model.id(),        model.categoryId(), model.title(),  model.icon(),   model.rating(),
            model.extension(), model.added(),      model.m3uUrl(), model.trailer()};
}

// A playlist's records take the same defaults as fromJson: no rating, added time, extension or
// trailer; series have neither a poster nor an address of their own.
QString ContentModel::id() const
{
    return m_texts.read(&Texts::id, [](const M3uEntry &entry) {
        // A series takes its id from its name before the season code, so entries that differ only
        // from the code on get one id. Other entries use their index in the whole text, e.g.
        // firstIndex 100 plus index 5 gives "105".
        return isSeries(entry) ? entry.seriesId() : entry.idText();
    });
}

QString ContentModel::categoryId() const
{
    return m_texts.read(&Texts::categoryId, &M3uEntry::categoryId);
}

QString ContentModel::title() const
{
    return m_texts.read(&Texts::title, [](const M3uEntry &entry) {
        // An empty name from the playlist becomes "Unknown", as in fromJson.
        return JsonRules::orUnknown(isSeries(entry) ? entry.seriesName() : entry.name());
    });
}

QString ContentModel::icon() const
{
    return m_texts.read(&Texts::icon,
                        [](const M3uEntry &entry) { return isSeries(entry) ? QString() : entry.logo(); });
}

QString ContentModel::rating() const
{
    return m_texts.read(&Texts::rating, [](const M3uEntry &) { return zeroRating(); });
}

QString ContentModel::extension() const
{
    return m_texts.read(&Texts::extension, [](const M3uEntry &) { return QString(); });
}

QString ContentModel::added() const
{
    return m_texts.read(&Texts::added, [](const M3uEntry &) { return zeroText(); });
}

QString ContentModel::m3uUrl() const
{
    return m_texts.read(&Texts::m3uUrl,
                        [](const M3uEntry &entry) { return isSeries(entry) ? QString() : entry.address(); });
}

QString ContentModel::trailer() const
{
    return m_texts.read(&Texts::trailer, [](const M3uEntry &) { return QString(); });
}

ContentModel ContentModel::fromJson(const QJsonObject &json)
{
    Texts texts;
    // A missing id or category_id, or one that is not a JSON text, throws ModelError and the
    // record is not built.
    texts.id = JsonRules::requiredText(json, "id"_L1);
    texts.categoryId = JsonRules::requiredText(json, "category_id"_L1);
    // The title may be any JSON type: 7 becomes "7". Absent or null falls back to "Unknown", and
    // an empty text is turned into "Unknown" by orUnknown.
    texts.title = JsonRules::orUnknown(JsonRules::textFormOr(json, "title"_L1, JsonRules::unknownText()));
    texts.icon = JsonRules::textOr(json, "icon"_L1, QString());
    texts.rating = JsonRules::textOr(json, "rating"_L1, zeroRating());
    texts.extension = JsonRules::textOr(json, "extension"_L1, QString());
    texts.added = JsonRules::textOr(json, "added"_L1, zeroText());
    // textOr falls back only on absent or null, so an explicit "" needs this step to become "0".
    if (texts.added.isEmpty())
        texts.added = zeroText();
    texts.m3uUrl = JsonRules::textOr(json, "m3u_url"_L1, QString());
    texts.trailer = JsonRules::textOr(json, "trailer"_L1, QString());
    ContentModel model(std::move(texts));
    // The flags and progress are not part of Texts, so they are set on the built model.
    model.liked = JsonRules::flag(json, "liked"_L1);
    model.watched = JsonRules::flag(json, "watched"_L1);
    model.progress = JsonRules::real(json, "progress"_L1);
    // Only the type is checked: a non-text rating5 rejects the whole record, but its value is not
    // kept.
    JsonRules::validateText(json, "rating5"_L1);
    return model;
}
