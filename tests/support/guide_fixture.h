#pragma once

#include "repositories/content/xmltv_guide.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <utility>

// Small XMLTV guides written out programme by programme, for the guide store and the grid.
namespace GuideFixture {

struct Programme
{
    QByteArray channel;
    qint64 start{0};
    qint64 stop{0};
    QByteArray title;
};

inline QByteArray stamp(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
           " +0000";
}

// `channels`: id and display name.
inline QByteArray document(const QList<std::pair<QByteArray, QByteArray>> &channels, const QList<Programme> &programmes)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (const auto &[id, name] : channels)
        xml += "<channel id=\"" + id + "\"><display-name>" + name + "</display-name></channel>\n";
    for (const Programme &programme : programmes)
        xml += "<programme start=\"" + stamp(programme.start) + "\" stop=\"" + stamp(programme.stop) +
               "\" channel=\"" + programme.channel + "\"><title>" + programme.title + "</title></programme>\n";
    return xml + "</tv>\n";
}

// Stores `xml` whole as the guide of `playlist`.
inline bool store(Xmltv::Store &store, const QString &playlist, const QByteArray &xml)
{
    bool given = false;
    return store.replace(playlist, [xml, given]() mutable {
        if (given)
            return QByteArray();
        given = true;
        return xml;
    });
}

} // namespace GuideFixture
