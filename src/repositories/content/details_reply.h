#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// The details of a movie or series as the server sent them. Qt's JSON object orders its keys,
// so the order of the "episodes" keys (the order of a series' seasons) is kept beside it.
struct DetailsReply
{
    QJsonObject json;
    QStringList episodeKeys;

    bool isEmpty() const { return json.isEmpty(); }

    // Nothing when the body is not a JSON object.
    static std::optional<DetailsReply> fromBody(const QByteArray &body);
};
