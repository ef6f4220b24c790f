#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// One playlist of the device, as the maker's service lists it.
struct PlayListModel
{
    QString id;
    QString url;
    QString playlistName;
    QString username;
    QString password;
    QString playlistType;

    // Builds a record from a service playlist record. Throws std::runtime_error when "id" or
    // "url" is missing or not a text. Xtream Codes records with credentials get the address of
    // their M3U list ("get.php"), which also serves as their login address.
    static PlayListModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool operator==(const PlayListModel &other) const = default;
};

using PlayListModels = QList<PlayListModel>;
