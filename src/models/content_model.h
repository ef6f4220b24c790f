#pragma once

#include "models/series_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// A movie or a series. Held through ContentPtr so that state copies share the record and
// liked/watched/progress can be changed in place.
struct ContentModel
{
    QString id;
    QString categoryId;
    QString title;
    QString icon;
    QString rating;    // 0 to 10 as text
    QString extension; // container of the movie's play address
    QString added;     // seconds since 1970-01-01 as text
    QString m3uUrl;
    QString trailer; // video code on the trailer site
    double progress{0.0};
    bool liked{false};
    bool watched{false};
    // Only series read from an M3U playlist carry these; empty otherwise.
    SeasonList seasons;
    EpisodList episods;

    static ContentModel fromJson(const QJsonObject &json);
    // The M3U parser's direct path (movies and series): same defaults as fromJson.
    static ContentModel fromM3u(QString id, QString categoryId, const QString &title, QString icon,
                                QString m3uUrl, bool liked, bool watched);
};

using ContentPtr = std::shared_ptr<ContentModel>;
using ContentList = QList<ContentPtr>;
