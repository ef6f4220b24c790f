#pragma once

#include "models/category_model.h"
#include "models/channel_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// A channel's programme guide: every listing in order and the one on air, if any.
struct ProgramGuide
{
    ProgramList programs;
    std::optional<ProgramModel> currentProgram;
};

// The Xtream Codes player API: request addresses and the reading of its replies. Everything
// here is free of state, so the list readers can run on a worker thread.
namespace XtreamClient {

// What the viewing history says about the items of one list.
struct HistoryMarks
{
    QSet<QString> liked;
    QSet<QString> watched;
    QHash<QString, double> progress; // movie id -> played fraction
};

// A list read from a reply. `ok` is false when the body is not a JSON array; elements that
// cannot be made into records are skipped and counted.
template <typename List> struct Parsed
{
    bool ok{false};
    List items;
    qsizetype skipped{0};
};

// "get_vod_categories", "get_series_categories", "get_live_categories"; "" for other types.
QString categoriesAction(ContentsType type);
// "get_vod_streams", "get_series", "get_live_streams"; "" for other types.
QString itemsAction(ContentsType type);

QUrl actionUrl(const QString &apiPrefix, const QString &action);
QUrl programsUrl(const QString &apiPrefix, const QString &streamId);
QUrl detailsUrl(const QString &apiPrefix, ContentsType type, const QString &id);

// The positions of "continue-watch-movies" entries (id "-" fraction); the first entry of an id
// wins, as the list is kept most recent first.
QHash<QString, double> continuePositions(const QString &storedList);

Parsed<CategoryList> parseCategories(const QByteArray &body);
Parsed<ContentList> parseContents(const QByteArray &body, ContentsType type, const HistoryMarks &marks);
Parsed<ChannelList> parseChannels(const QByteArray &body, const HistoryMarks &marks);

// Reads a programme guide reply. Start and end are taken from the listing's local "start" and
// "end" texts shifted by the server's clock offset; the one strictly around `now` is current.
// Nothing when the reply has no "epg_listings". Throws when a listing cannot be read.
std::optional<ProgramGuide> readPrograms(const QJsonObject &reply, qint64 serverTimeOffset, qint64 now);

} // namespace XtreamClient
