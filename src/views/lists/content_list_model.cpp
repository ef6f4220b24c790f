/*
 * Keeps a shared movie or series list and derives its shown rows. A category or pseudo-category
 * test, the locked categories and the title search pick source positions, and then the chosen
 * order sorts them. The content state drives it through follow, which either replaces the list or
 * refreshes the mark roles. Continued series ids set from outside feed the series
 * "continue-watching" test.
 */
#include "lists/content_list_model.h"

#include "blocs/content/content_state.h"
#include "lists/title_search.h"

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Sorts `rows` by a key made once per row, keeping rows of equal keys in their order.
template <typename Key, typename MakeKey, typename Before>
void sortByKey(std::vector<int> &rows, MakeKey makeKey, Before before)
{
    // Each key is made once per row, not at every comparison; the stable sort keeps equal keys in
    // their filtered source order.
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(rows.size());
    for (const int position : rows)
        keyed.emplace_back(makeKey(position), position);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const auto &a, const auto &b) { return before(a.first, b.first); });
    for (size_t i = 0; i < keyed.size(); ++i)
        rows[i] = keyed[i].second;
}

} // namespace

void ContentListModel::setContents(ContentsType kind, const ContentList &contents)
{
    m_kind = kind;
    m_contents = contents;
    rebuild();
}

void ContentListModel::follow(const ContentState &state, const ContentNotice &notice)
{
    // Progress is refreshed with the marks, since the movie continue-watching test reads it.
    const QList<int> markRoles{LikedRole, WatchedRole, ProgressRole};
    // A series kind takes the series list; any other kind takes the movies.
    if (notice.replacedAny(ContentNotice::listOf(m_kind)))
        setContents(m_kind, m_kind == ContentsType::series ? state.series : state.movies);
    else if (notice.allMarksChanged)
        allSourceChanged(markRoles);
    else if (notice.markedType == m_kind)
        sourceChanged(notice.markedRows, markRoles);
}

void ContentListModel::setContinuedSeries(const QSet<QString> &ids)
{
    m_continuedSeries = ids;
    // No other category reads the ids, so only this one needs a rebuild.
    if (m_kind == ContentsType::series && categoryId() == u"continue-watching")
        rebuild();
}

void ContentListModel::setOrder(int order)
{
    // An out-of-range order is ignored and the current one kept, with no signal.
    if (order == m_order || order < 0 || order >= orderCount)
        return;
    m_order = order;
    rebuild();
    emit orderChanged();
}

void ContentListModel::selectRows(std::vector<int> &rows) const
{
    enum class Test { any, liked, watched, continued, continuedSeries, category };
    Test test = Test::category;
    if (categoryId().isEmpty() || categoryId() == u"all")
        test = Test::any;
    else if (categoryId() == u"favorites")
        test = Test::liked;
    else if (categoryId() == u"recent")
        test = Test::watched;
    else if (categoryId() == u"continue-watching")
        test = m_kind == ContentsType::series ? Test::continuedSeries : Test::continued;

    const QString category = categoryId();
    const TitleSearch search(searchText());
    const QSet<QString> &locked = lockedCategories();
    // The order still applies here, so all positions are collected and then sorted.
    if (test == Test::any && search.isEmpty() && locked.isEmpty()) {
        // Every item: no record needs to be read before the order.
        rows.resize(size_t(m_contents.size()));
        std::iota(rows.begin(), rows.end(), 0);
        sortRows(rows);
        return;
    }
    for (int position = 0; position < m_contents.size(); ++position) {
        const ContentModel &content = *m_contents.at(position);
        // The lock test applies before the category test, so locked items drop out of every
        // pseudo-category too.
        if (!locked.isEmpty() && locked.contains(content.categoryId()))
            continue;
        bool keep = true;
        switch (test) {
        case Test::any:
            break;
        case Test::liked:
            keep = content.liked;
            break;
        case Test::watched:
            keep = content.watched;
            break;
        case Test::continued:
            keep = content.progress > 0;
            break;
        case Test::continuedSeries:
            keep = m_continuedSeries.contains(content.id());
            break;
        case Test::category:
            keep = content.categoryId() == category;
            break;
        }
        if (keep && (search.isEmpty() || search.matches(content.title())))
            rows.push_back(position);
    }
    sortRows(rows);
}

void ContentListModel::sortRows(std::vector<int> &rows) const
{
    const auto record = [this](int position) -> const ContentModel & { return *m_contents.at(position); };
    switch (m_order) {
    case AddedOrder:
        // Oldest added value first; a value that does not convert to an integer reads as 0.
        sortByKey<qlonglong>(
            rows, [&](int p) { return record(p).added().toLongLong(); }, std::less<>());
        break;
    case TitleAscending:
        // Example: titles "b", "A", "a" at positions 0, 1, 2 give keys b, a, a and rows 1, 2, 0.
        sortByKey<QString>(
            rows, [&](int p) { return record(p).title().toLower(); }, std::less<>());
        break;
    case TitleDescending:
        sortByKey<QString>(
            rows, [&](int p) { return record(p).title().toLower(); }, std::greater<>());
        break;
    case RatingOrder:
        // Highest rating first; a rating that does not convert reads as 0.
        sortByKey<double>(
            rows,
            [&](int p) {
                // "nan" and "inf" read as numbers; they would break the order's rules.
                const double rating = record(p).rating().toDouble();
                return std::isfinite(rating) ? rating : 0.0;
            },
            std::greater<>());
        break;
    default:
        // An unknown order leaves the filtered source order.
        break;
    }
}

ContentPtr ContentListModel::contentAt(int row) const
{
    const int position = sourcePosition(row);
    return position >= 0 ? m_contents.at(position) : ContentPtr();
}

QVariant ContentListModel::data(const QModelIndex &index, int role) const
{
    const ContentPtr content =
        checkIndex(index, CheckIndexOption::IndexIsValid) ? contentAt(index.row()) : nullptr;
    if (!content)
        return {};
    switch (role) {
    case IdRole:
        return content->id();
    case Qt::DisplayRole:
    case TitleRole:
        return content->title();
    case IconRole:
        return content->icon();
    case RatingRole:
        return content->rating();
    case AddedRole:
        return content->added();
    case LikedRole:
        return content->liked;
    case WatchedRole:
        return content->watched;
    case ProgressRole:
        return content->progress;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContentListModel::roleNames() const
{
    return {{IdRole, "contentId"},    {TitleRole, "title"},      {IconRole, "icon"},
            {RatingRole, "rating"},   {AddedRole, "added"},      {LikedRole, "liked"},
            {WatchedRole, "watched"}, {ProgressRole, "progress"}};
}
