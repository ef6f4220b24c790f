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
    simdjson::dom::object episodes;
    if (!parser.parse(body.constData(), size_t(body.size()))["episodes"].get_object().get(episodes)) {
        for (auto field : episodes) {
            const QString key = QString::fromUtf8(field.key.data(), qsizetype(field.key.size()));
            if (!reply.episodeKeys.contains(key))
                reply.episodeKeys << key;
        }
    }
    return reply;
}
