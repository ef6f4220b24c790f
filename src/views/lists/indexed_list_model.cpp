/*
 * Keeps a model's shown rows in step with a subclass's filter, either by one full reset or by
 * removing and inserting only the runs of rows that changed. Both rebuild and update ask
 * selectRows for the new positions and end with indexRows. indexRows refills the reverse index
 * that sourceChanged uses to turn source positions into rows. countChanged is emitted only when
 * the number of rows differs from before.
 */
#include "lists/indexed_list_model.h"

#include <cstddef>

void IndexedListModel::rebuild()
{
    const int before = int(m_rows.size());
    beginResetModel();
    m_rows.clear();
    selectRows(m_rows);
    indexRows();
    endResetModel();
    if (int(m_rows.size()) != before)
        emit countChanged();
}

void IndexedListModel::indexRows()
{
    // One slot per source record, -1 for a filtered-out record; the slot count also tells update
    // whether the source list still has the size this index was built for.
    m_rowOfSource.assign(size_t(sourceSize()), -1);
    for (size_t row = 0; row < m_rows.size(); ++row)
        m_rowOfSource[size_t(m_rows[row])] = int(row);
}

void IndexedListModel::update()
{
    const size_t size = size_t(sourceSize());
    // A source of another size means the old positions no longer line up, so only a reset is
    // valid.
    if (m_rowOfSource.size() != size) {
        rebuild();
        return;
    }
    std::vector<int> next;
    next.reserve(m_rows.size());
    selectRows(next);
    if (next == m_rows)
        return;
    // staying[position] is 1 for each source position that the new rows show.
    std::vector<char> staying(size, 0);
    for (const int position : next)
        staying[size_t(position)] = 1;
    // The rows shown before and after must keep their order among themselves.
    std::vector<int> keptBefore;
    for (const int position : m_rows) {
        if (staying[size_t(position)])
            keptBefore.push_back(position);
    }
    std::vector<int> keptAfter;
    for (const int position : next) {
        if (m_rowOfSource[size_t(position)] >= 0)
            keptAfter.push_back(position);
    }
    // Example: rows [2,5,7] becoming [7,5,9] keep 5 and 7, but in the order [5,7] before and [7,5]
    // after, so this falls back to a reset.
    if (keptBefore != keptAfter) {
        rebuild();
        return;
    }
    const int before = int(m_rows.size());
    // Runs of rows that left, from the end so that the earlier rows keep their numbers.
    for (int row = before - 1; row >= 0;) {
        if (staying[size_t(m_rows[size_t(row)])]) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && !staying[size_t(m_rows[size_t(row)])])
            --row;
        beginRemoveRows({}, row + 1, last);
        m_rows.erase(m_rows.begin() + (row + 1), m_rows.begin() + (last + 1));
        endRemoveRows();
    }
    // Runs of rows that came; the rows left now are the kept ones, in the new order.
    for (size_t at = 0; at < next.size();) {
        if (at < m_rows.size() && m_rows[at] == next[at]) {
            ++at;
            continue;
        }
        size_t end = at;
        // A row came when the old reverse index has no row for it; that index is still the old one
        // here, because indexRows runs only after both loops.
        while (end < next.size() && m_rowOfSource[size_t(next[end])] < 0)
            ++end;
        if (end == at) { // cannot happen with the order checked above
            rebuild();
            return;
        }
        beginInsertRows({}, int(at), int(end) - 1);
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(at), next.begin() + std::ptrdiff_t(at),
                      next.begin() + std::ptrdiff_t(end));
        endInsertRows();
        at = end;
    }
    indexRows();
    if (int(m_rows.size()) != before)
        emit countChanged();
}

void IndexedListModel::sourceChanged(const QList<int> &positions, const QList<int> &roles)
{
    for (const int position : positions) {
        const int row = rowOfSource(position);
        if (row >= 0)
            emit dataChanged(index(row), index(row), roles);
    }
}

void IndexedListModel::allSourceChanged(const QList<int> &roles)
{
    // One signal covering every row from 0 to the last; nothing is emitted for an empty list.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
}
