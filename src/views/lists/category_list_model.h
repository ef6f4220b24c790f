#pragma once

#include "lists/indexed_list_model.h"
#include "models/category_model.h"
#include "shared/utils/contents_type.h"

#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class CategoryCounts;
struct ContentState;
struct ContentNotice;

// The categories of one catalogue kind without the hidden ones, each with the number of items
// it holds. In catch-up mode only "all" and the categories holding an archived channel stay.
// The pseudo-categories ("all", "recent", …) count only what the item list shows: the items of
// the locked categories are not in them.
class CategoryListModel : public IndexedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")
    Q_PROPERTY(bool catchUp READ catchUp WRITE setCatchUp NOTIFY catchUpChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        CountRole,
        AdultRole,
    };
    Q_ENUM(Role)

    explicit CategoryListModel(QObject *parent = nullptr);

    // `counts` gives the count role; without it every count is 0.
    void setCounts(CategoryCounts *counts);
    void setCategories(ContentsType kind, const CategoryList &categories);
    ContentsType kind() const { return m_kind; }
    void follow(const ContentState &state, const ContentNotice &notice);

    void setHiddenIds(const QStringList &ids);
    // The categories whose items the item list leaves out (the adult ones while the parental
    // lock is closed).
    void setLockedCategories(const QSet<QString> &ids);
    bool catchUp() const { return m_catchUp; }
    void setCatchUp(bool catchUp);

    // The category at a row; a default one for a row outside the list.
    CategoryModel categoryAt(int row) const;
    Q_INVOKABLE QString idAt(int row) const { return categoryAt(row).id; }
    Q_INVOKABLE int rowOfId(const QString &id) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void catchUpChanged();

protected:
    int sourceSize() const override { return int(m_categories.size()); }
    void selectRows(std::vector<int> &rows) const override;

private:
    void countsChanged(ContentsType kind);

    ContentsType m_kind{ContentsType::channel};
    CategoryList m_categories;
    QSet<QString> m_hidden;
    QSet<QString> m_locked;
    bool m_catchUp{false};
    QPointer<CategoryCounts> m_counts;
};
