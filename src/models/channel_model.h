#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One programme of a channel's guide. Xtream guides deliver the title in Base64; it is kept
// as delivered and decoded for display.
struct ProgramModel
{
    QString id;
    QString title;
    QString startTimestamp; // seconds since 1970-01-01, decimal text
    QString stopTimestamp;
    bool hasArchive{false};

    static ProgramModel fromJson(const QJsonObject &json);
};

using ProgramList = QList<ProgramModel>;

// A live channel. Held through ChannelPtr so that state copies share the record and the flags
// can be changed in place.
struct ChannelModel
{
    QString id;
    QString title;
    QString icon;
    QString number;
    QString extension;
    QString categoryId;
    QString m3uUrl;
    // Set at run time by the live channels screen: up to ten programmes from the one on air.
    std::optional<ProgramList> programs;
    std::shared_ptr<ProgramModel> currentProgram;
    bool tvArchived{false};
    bool liked{false};
    bool watched{false};

    static ChannelModel fromJson(const QJsonObject &json);
    // The M3U parser's direct path: the same rules for text values, without a JSON map.
    static ChannelModel fromM3u(QString id, const QString &name, QString icon, QString categoryId,
                                QString m3uUrl, bool liked, bool watched);
};

using ChannelPtr = std::shared_ptr<ChannelModel>;
using ChannelList = QList<ChannelPtr>;
