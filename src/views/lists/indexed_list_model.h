#pragma once

#include <QAbstractListModel>
#include <QList>

#include <vector>

// A list model over a shared list of records that it never copies: the rows are positions in
// that list, chosen and ordered by the subclass's filter. A new filter, search or order is one
// reset; a record whose marks changed in place is one dataChanged for its row, found through
// a reverse index instead of a scan.
class IndexedListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    // The position in the source list shown at this row, or -1.
    int sourcePosition(int row) const
    {
        return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)] : -1;
    }
    // The row showing this position of the source list, or -1 when it is filtered out.
    int rowOfSource(int position) const
    {
        return position >= 0 && size_t(position) < m_rowOfSource.size() ? m_rowOfSource[size_t(position)]
                                                                        : -1;
    }

    // Records at these source positions changed the values of `roles` in place.
    void sourceChanged(const QList<int> &positions, const QList<int> &roles);
    // Every record may have changed the values of `roles`.
    void allSourceChanged(const QList<int> &roles);

signals:
    void countChanged();

protected:
    // Derives the rows again from the source and the subclass's filter and order.
    void rebuild();
    // The same, with the rows that stay kept in place: rows that left are removed and rows that
    // came are inserted, so a view keeps its position. Falls back to a reset when the kept rows
    // changed their order or the source list is another one.
    void update();
    // Records the reverse index of the current rows.
    void indexRows();
    // The number of records in the source list.
    virtual int sourceSize() const = 0;
    // Fills `rows` (empty, its capacity kept from the last time) with the shown positions,
    // in the shown order.
    virtual void selectRows(std::vector<int> &rows) const = 0;

private:
    std::vector<int> m_rows;
    std::vector<int> m_rowOfSource;
};
