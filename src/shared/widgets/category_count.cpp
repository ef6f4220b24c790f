/*
 * Counts the items one category row shows. listOf picks the kind's list, and countCategoryItems
 * builds one filter from the category id, then counts the items it keeps, with the catch-up test
 * on top. For series under "continue-watching", the filter comes from the playlist's continue text
 * through continuedSeries rather than from the items' own progress.
 */
#include "shared/widgets/category_count.h"

#include <QSet>

#include <functional>

namespace {

const QList<CountedItem> &listOf(ContentsType kind, const CountedCatalogue &catalogue)
{
    static const QList<CountedItem> none;
    switch (kind) {
    case ContentsType::movie:
        return catalogue.movies;
    case ContentsType::series:
        return catalogue.series;
    case ContentsType::channel:
        return catalogue.channels;
    // Any other kind has no list and counts 0. The static empty list gives a reference that
    // outlives the call.
    default:
        return none;
    }
}

// Series ids of the continue-watching entries ("seriesId:episodeId-fraction", comma separated).
QSet<QString> continuedSeries(const QString &continueEpisods)
{
    QSet<QString> ids;
    // For example, "12:340-0.5,15:7-0.9" gives {"12", "15"}. An entry without ":" is skipped.
    for (const QString &entry : continueEpisods.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            ids.insert(entry.left(colon));
    }
    return ids;
}

} // namespace

int countCategoryItems(const QString &categoryId, ContentsType kind, bool catchUp,
                       const CountedCatalogue &catalogue, const QString &continueEpisods)
{
    const QList<CountedItem> &items = listOf(kind, catalogue);
    std::function<bool(const CountedItem &)> keep;
    if (categoryId == QLatin1String("all")) {
        keep = [](const CountedItem &) { return true; };
    } else if (categoryId == QLatin1String("recent")) {
        keep = [](const CountedItem &item) { return item.watched; };
    } else if (categoryId == QLatin1String("favorites")) {
        keep = [](const CountedItem &item) { return item.liked; };
    } else if (categoryId == QLatin1String("continue-watching")) {
        if (kind == ContentsType::series) {
            const QSet<QString> ids = continuedSeries(continueEpisods);
            keep = [ids](const CountedItem &item) { return ids.contains(item.id); };
        } else {
            keep = [](const CountedItem &item) { return item.progress > 0; };
        }
    } else {
        // Any other id is a real category, matched against each item's categoryId. The lambda
        // holds a reference to categoryId, which is valid only during this call.
        keep = [&categoryId](const CountedItem &item) { return item.categoryId == categoryId; };
    }
    int count = 0;
    for (const CountedItem &item : items) {
        if (keep(item) && (!catchUp || item.tvArchived))
            ++count;
    }
    return count;
}
