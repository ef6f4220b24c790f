#include "lists/indexed_list_model.h"

void IndexedListModel::rebuild()
{
    const int before = int(m_rows.size());
    beginResetModel();
    m_rows.clear();
    selectRows(m_rows);
    m_rowOfSource.assign(size_t(sourceSize()), -1);
    for (size_t row = 0; row < m_rows.size(); ++row)
        m_rowOfSource[size_t(m_rows[row])] = int(row);
    endResetModel();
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
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), roles);
}
