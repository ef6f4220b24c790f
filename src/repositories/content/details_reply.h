#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The details of a movie or series as the server sent them. Qt's JSON object orders its keys,
// so the order of the "episodes" keys (the order of a series' seasons) is kept beside it.
struct DetailsReply
{
    QJsonObject json;
    QStringList episodeKeys;

    bool isEmpty() const { return json.isEmpty(); }

    // Nothing when the body is not a JSON object, with the reason in `error`. Reads the body
    // once; a series of thousands of seasons takes a while, so the repository calls it on a
    // worker thread.
    static std::optional<DetailsReply> fromBody(const QByteArray &body, QString *error = nullptr);
};
