/*
 * Holds one kind's category list and derives its shown rows from the hidden ids and the catch-up
 * flag. It reads counts from a CategoryCounts object that it follows through a guarded pointer.
 * The count role asks that object for each row, passing the kind, the catch-up flag and the locked
 * ids. A change of locked ids or counts therefore only refreshes that role. The exception is
 * catch-up mode, where changed counts can add or drop rows.
 */
#include "lists/category_list_model.h"

#include "blocs/content/category_counts.h"
#include "blocs/content/content_state.h"
#include "repositories/util/util_repository.h"

using namespace Qt::StringLiterals;

CategoryListModel::CategoryListModel(QObject *parent) : IndexedListModel(parent) {}

void CategoryListModel::setCounts(CategoryCounts *counts)
{
    // Drops the old source's connections so its signals stop reaching this model.
    if (m_counts)
        disconnect(m_counts, nullptr, this, nullptr);
    m_counts = counts;
    if (counts)
        connect(counts, &CategoryCounts::countsChanged, this, &CategoryListModel::countsChanged);
    // Refreshes the counts at once, whether a source was set or cleared.
    countsChanged(m_kind);
}

void CategoryListModel::countsChanged(ContentsType kind)
{
    if (kind != m_kind)
        return;
    // In catch-up mode the counts decide which categories stay.
    if (m_catchUp) {
        // Example: rows shown at positions 0, 2, 5 and a new selection of 0, 5 differ in size, so
        // the list is rebuilt; an equal selection only refreshes the counts.
        std::vector<int> rows;
        selectRows(rows);
        bool same = int(rows.size()) == rowCount();
        for (int row = 0; same && row < rowCount(); ++row)
            same = rows[size_t(row)] == sourcePosition(row);
        if (!same) {
            rebuild();
            return;
        }
    }
    allSourceChanged({CountRole});
}

void CategoryListModel::setCategories(ContentsType kind, const CategoryList &categories)
{
    m_kind = kind;
    m_categories = categories;
    rebuild();
}

void CategoryListModel::follow(const ContentState &state, const ContentNotice &notice)
{
    switch (m_kind) {
    case ContentsType::movie:
        if (notice.replacedAny(ContentNotice::MovieCategories))
            setCategories(m_kind, state.movieCategories);
        break;
    case ContentsType::series:
        if (notice.replacedAny(ContentNotice::SeriesCategories))
            setCategories(m_kind, state.seriesCategories);
        break;
    default:
        if (notice.replacedAny(ContentNotice::ChannelCategories))
            setCategories(m_kind, state.channelCategories);
        break;
    }
}

void CategoryListModel::setHiddenIds(const QStringList &ids)
{
    // A duplicate id in the list collapses in the set.
    m_hidden = QSet<QString>(ids.cbegin(), ids.cend());
    rebuild();
}

void CategoryListModel::setLockedCategories(const QSet<QString> &ids)
{
    if (ids == m_locked)
        return;
    m_locked = ids;
    // Locked ids change what the counts include, not which categories show, so only the count role
    // is refreshed.
    allSourceChanged({CountRole});
}

void CategoryListModel::setCatchUp(bool catchUp)
{
    if (catchUp == m_catchUp)
        return;
    m_catchUp = catchUp;
    rebuild();
    emit catchUpChanged();
}

void CategoryListModel::selectRows(std::vector<int> &rows) const
{
    for (int position = 0; position < m_categories.size(); ++position) {
        const CategoryModel &category = m_categories.at(position);
        // "all" always stays in catch-up mode; outside it, only hidden categories are dropped.
        if (m_catchUp && category.id != u"all") {
            // A catch-up list keeps a category only when an archived channel belongs to it by
            // its category id; "recent", "favorites" and the other pseudo-categories never do.
            if (m_hidden.contains(category.id) || !m_counts || m_kind != ContentsType::channel ||
                m_counts->archivedChannelsOf(category.id) == 0)
                continue;
        } else if (!m_catchUp && m_hidden.contains(category.id)) {
            continue;
        }
        rows.push_back(position);
    }
}

CategoryModel CategoryListModel::categoryAt(int row) const
{
    const int position = sourcePosition(row);
    return position >= 0 ? m_categories.at(position) : CategoryModel{};
}

int CategoryListModel::rowOfId(const QString &id) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (m_categories.at(sourcePosition(row)).id == id)
            return row;
    }
    return -1;
}

QVariant CategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const CategoryModel &category = m_categories.at(sourcePosition(index.row()));
    switch (role) {
    case IdRole:
        return category.id;
    case Qt::DisplayRole:
    case TitleRole:
        return category.title;
    case CountRole:
        // Without a count source every count is 0.
        return m_counts ? m_counts->count(category.id, m_kind, m_catchUp, m_locked) : 0;
    case AdultRole:
        // The adult flag comes from the title, the same test CatalogueLists uses to lock
        // categories.
        return UtilRepository::isAdult(category.title);
    default:
        return {};
    }
}

QHash<int, QByteArray> CategoryListModel::roleNames() const
{
    return {{IdRole, "categoryId"}, {TitleRole, "title"}, {CountRole, "count"}, {AdultRole, "adult"}};
}
