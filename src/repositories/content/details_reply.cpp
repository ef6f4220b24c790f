#include "repositories/content/details_reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <simdjson.h>

namespace {

QString textOf(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The value as Qt's own JSON reader gives it: an integer that fits in 64 bits stays one, a
// larger one becomes a double; an object keeps the last of repeated keys.
QJsonValue toJson(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        // Taken out of the result first: a range over the result's value would outlive it.
        const simdjson::dom::array items = element.get_array().value_unsafe();
        QJsonArray array;
        for (simdjson::dom::element item : items)
            array.append(toJson(item));
        return array;
    }
    case Type::OBJECT: {
        const simdjson::dom::object fields = element.get_object().value_unsafe();
        QJsonObject object;
        for (const simdjson::dom::key_value_pair field : fields)
            object.insert(textOf(field.key), toJson(field.value));
        return object;
    }
    case Type::INT64:
        return QJsonValue(qint64(element.get_int64().value_unsafe()));
    case Type::UINT64:
        return QJsonValue(double(element.get_uint64().value_unsafe()));
    case Type::DOUBLE:
        return QJsonValue(element.get_double().value_unsafe());
    case Type::STRING:
        return QJsonValue(textOf(element.get_string().value_unsafe()));
    case Type::BOOL:
        return QJsonValue(element.get_bool().value_unsafe());
    case Type::NULL_VALUE:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

std::optional<DetailsReply> fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

} // namespace

std::optional<DetailsReply> DetailsReply::fromBody(const QByteArray &body, QString *error)
{
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (const simdjson::error_code code = parser.parse(body.constData(), size_t(body.size())).get(root)) {
        // simdjson refuses a few texts Qt reads (integers past 64 bits): those are read as Qt
        // reads them, without the order of the seasons.
        QJsonParseError qtError{};
        const QJsonDocument document = QJsonDocument::fromJson(body, &qtError);
        if (qtError.error != QJsonParseError::NoError)
            return fail(error, QStringLiteral("the reply is not JSON (%1)")
                                   .arg(QString::fromUtf8(simdjson::error_message(code))));
        if (!document.isObject())
            return fail(error, QStringLiteral("the reply is not a JSON object"));
        return DetailsReply{document.object(), {}};
    }
    if (!root.is_object())
        return fail(error, QStringLiteral("the reply is not a JSON object"));

    DetailsReply reply;
    reply.json = toJson(root).toObject();
    // Of repeated "episodes" keys the last counts, as in the object: the order is read from it.
    simdjson::dom::object episodes;
    bool found = false;
    const simdjson::dom::object fields = root.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair field : fields) {
        if (field.key == "episodes")
            found = !field.value.get_object().get(episodes);
    }
    if (found) {
        QSet<QString> seen;
        seen.reserve(qsizetype(episodes.size()));
        for (const simdjson::dom::key_value_pair field : episodes) {
            QString key = textOf(field.key);
            if (!seen.contains(key)) {
                seen.insert(key);
                reply.episodeKeys << std::move(key);
            }
        }
    }
    return reply;
}
