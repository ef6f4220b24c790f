/*
 * Builds Xtream player API request addresses from an API prefix and action names, and reads the
 * server's replies. List bodies go to the list readers chosen for this processor; a programme
 * reply becomes a ProgramGuide whose times are computed here. The stored continue-watching text is
 * split into a position per id. Nothing here keeps state between calls, and a programme reply that
 * cannot be read throws std::runtime_error.
 */
#include "repositories/content/xtream_client.h"

#include "repositories/content/xtream_lists.h"
#include "shared/utils/panel_values.h"

#include <QDateTime>
#include <QJsonArray>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace XtreamClient {

QString categoriesAction(ContentsType type)
{
    switch (type) {
    case ContentsType::movie:
        return u"get_vod_categories"_s;
    case ContentsType::series:
        return u"get_series_categories"_s;
    case ContentsType::channel:
        return u"get_live_categories"_s;
    default:
        return {};
    }
}

QString itemsAction(ContentsType type)
{
    switch (type) {
    case ContentsType::movie:
        return u"get_vod_streams"_s;
    case ContentsType::series:
        return u"get_series"_s;
    case ContentsType::channel:
        return u"get_live_streams"_s;
    default:
        return {};
    }
}

QUrl actionUrl(const QString &apiPrefix, const QString &action)
{
    // The action is joined with "&", so the prefix must already end inside a query string.
    return QUrl(apiPrefix + u"&action="_s + action);
}

QUrl programsUrl(const QString &apiPrefix, const QString &streamId)
{
    return QUrl(apiPrefix + u"&action=get_simple_data_table&stream_id="_s + streamId);
}

QUrl detailsUrl(const QString &apiPrefix, ContentsType type, const QString &id)
{
    // Every type other than movie, channel included, gets the series address.
    if (type == ContentsType::movie)
        return QUrl(apiPrefix + u"&action=get_vod_info&vod_id="_s + id);
    return QUrl(apiPrefix + u"&action=get_series_info&series_id="_s + id);
}

QHash<QString, double> continuePositions(const QString &storedList)
{
    QHash<QString, double> positions;
    if (storedList.isEmpty())
        return positions;
    const QStringList entries = storedList.split(u',');
    for (const QString &entry : entries) {
        const qsizetype dash = entry.indexOf(u'-');
        if (dash < 0)
            continue;
        const QString id = entry.left(dash);
        if (positions.contains(id))
            continue;
        positions.insert(id, entry.mid(entry.lastIndexOf(u'-') + 1).toDouble());
    }
    return positions;
}

Parsed<CategoryList> parseCategories(const QByteArray &body)
{
    return listReaders().categories(body);
}

Parsed<ContentList> parseContents(const QByteArray &body, ContentsType type, const HistoryMarks &marks)
{
    return listReaders().contents(body, type, marks);
}

Parsed<ChannelList> parseChannels(const QByteArray &body, const HistoryMarks &marks)
{
    return listReaders().channels(body, marks);
}

std::optional<ProgramGuide> readPrograms(const QJsonObject &reply, qint64 serverTimeOffset, qint64 now)
{
    const QJsonValue listings = reply.value("epg_listings"_L1);
    // An absent or null list means no guide; any other value that is not an array is an error.
    if (listings.isUndefined() || listings.isNull())
        return std::nullopt;
    if (!listings.isArray())
        throw std::runtime_error("\"epg_listings\" is not a list");

    auto serverSeconds = [&](const QJsonObject &listing, QLatin1StringView key) {
        const QJsonValue text = listing.value(key);
        if (!text.isString())
            throw std::runtime_error(std::string("listing \"") + key.data() + "\" is not a text");
        // A time the local zone skips when clocks go forward is read just past the change.
        const std::optional<QDateTime> moment = PanelValues::readLocalWallClock(text.toString());
        if (!moment)
            throw std::runtime_error(std::string("listing \"") + key.data() + "\" is not a date");
        // Whole seconds, rounded down also before 1970.
        const qint64 msecs = moment->toMSecsSinceEpoch();
        // Division truncates toward zero, so negative values are rounded away from it: -1500 ms
        // gives -((1500+999)/1000) = -2, while 1500 ms gives 1. The server offset is added after
        // rounding.
        return (msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000)) + serverTimeOffset;
    };

    ProgramGuide result;
    for (const QJsonValue &item : listings.toArray()) {
        if (!item.isObject())
            throw std::runtime_error("a listing is not an object");
        QJsonObject listing = item.toObject();
        const qint64 start = serverSeconds(listing, "start"_L1);
        const qint64 stop = serverSeconds(listing, "end"_L1);
        // These overwrite any timestamps the listing already carried, so the model is built from
        // the computed seconds.
        listing.insert(u"start_timestamp"_s, QString::number(start));
        listing.insert(u"stop_timestamp"_s, QString::number(stop));
        ProgramModel program = ProgramModel::fromJson(listing);
        // Only the first listing around `now` becomes current. For start 10, stop 20 and now 15 it
        // qualifies; a later overlapping listing does not replace it.
        if (!result.currentProgram && start <= now && now < stop)
            result.currentProgram = program;
        result.programs.append(std::move(program));
    }
    return result;
}

} // namespace XtreamClient
