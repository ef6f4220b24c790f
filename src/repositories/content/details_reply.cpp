#include "repositories/content/details_reply.h"

#include <QJsonDocument>

#include <simdjson.h>

std::optional<DetailsReply> DetailsReply::fromBody(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;

    DetailsReply reply;
    reply.json = document.object();
    simdjson::dom::parser parser;
    simdjson::dom::object root;
    if (parser.parse(body.constData(), size_t(body.size())).get_object().get(root))
        return reply;
    // Of repeated "episodes" keys Qt keeps the last: the order is read from that one.
    simdjson::dom::object episodes;
    bool found = false;
    for (auto field : root) {
        if (field.key == "episodes")
            found = !field.value.get_object().get(episodes);
    }
    if (found) {
        for (auto field : episodes) {
            const QString key = QString::fromUtf8(field.key.data(), qsizetype(field.key.size()));
            if (!reply.episodeKeys.contains(key))
                reply.episodeKeys << key;
        }
    }
    return reply;
}
