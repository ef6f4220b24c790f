/*
 * Filter setters shared by the channel and content lists. An equal value returns at once. A new
 * one is stored, the rows are derived again through the subclass's selectRows, and the change
 * signal follows the rebuild.
 */
#include "lists/catalogue_list_model.h"

void CatalogueListModel::setCategoryId(const QString &id)
{
    if (id == m_categoryId)
        return;
    m_categoryId = id;
    rebuild();
    emit categoryIdChanged();
}

void CatalogueListModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    rebuild();
    emit searchTextChanged();
}

void CatalogueListModel::setLockedCategories(const QSet<QString> &ids, bool derive)
{
    if (ids == m_lockedCategories)
        return;
    m_lockedCategories = ids;
    if (derive)
        rebuild();
}

QString CatalogueListModel::idAt(int row) const
{
    const int position = sourcePosition(row);
    return position >= 0 ? idOfSource(position) : QString();
}

int CatalogueListModel::rowOfId(const QString &id) const
{
    // Walks the shown rows in order, so the first match wins.
    for (int row = 0; row < rowCount(); ++row) {
        if (idOfSource(sourcePosition(row)) == id)
            return row;
    }
    return -1;
}
