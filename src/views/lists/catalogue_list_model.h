#pragma once

#include "lists/indexed_list_model.h"

#include <QSet>
#include <QString>

// A list of catalogue items filtered by a category id and a title search; each change of
// either derives the rows again.
class CatalogueListModel : public IndexedListModel
{
    Q_OBJECT
    Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY categoryIdChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    using IndexedListModel::IndexedListModel;

    QString categoryId() const { return m_categoryId; }
    void setCategoryId(const QString &id);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    // Items of these categories are left out of every row, whatever the category id (the
    // parental lock's categories while the session is locked). Without `derive` the rows are
    // derived at the next change (the caller replaces the list next).
    const QSet<QString> &lockedCategories() const { return m_lockedCategories; }
    void setLockedCategories(const QSet<QString> &ids, bool derive = true);

    // The id of the item shown at a row ("" outside the list), and the row of the first
    // shown item with an id (-1 when none).
    Q_INVOKABLE QString idAt(int row) const;
    Q_INVOKABLE int rowOfId(const QString &id) const;

signals:
    void categoryIdChanged();
    void searchTextChanged();

protected:
    // The id of the record at a position of the source list.
    virtual QString idOfSource(int position) const = 0;

private:
    QString m_categoryId{QStringLiteral("all")};
    QString m_searchText;
    QSet<QString> m_lockedCategories;
};
