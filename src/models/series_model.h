#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

struct SeasonModel
{
    QString title;
    QString cover;
    QString number;

    static SeasonModel fromJson(const QJsonObject &json);
    static SeasonModel fromM3u(const QString &title, const QString &number)
    {
        return {title, QString(), number};
    }
};

using SeasonList = QList<SeasonModel>;

// One episode of a series. Held through EpisodPtr so that the flags and the progress can be
// changed in place by the episode state.
struct EpisodModel
{
    QString id;
    QString seriesId;
    QString title;
    QString icon;
    QString season;
    QString extension;
    QString m3uUrl;
    double progress{0.0};
    bool liked{false};
    bool watched{false};

    static EpisodModel fromJson(const QJsonObject &json);
    static EpisodModel fromM3u(QString id, QString seriesId, QString title, QString icon, QString season,
                               QString m3uUrl, bool liked, bool watched);
};

using EpisodPtr = std::shared_ptr<EpisodModel>;
using EpisodList = QList<EpisodPtr>;
