#pragma once

#include "lists/catalogue_list_model.h"
#include "models/content_model.h"
#include "shared/utils/contents_type.h"

#include <QSet>
#include <QtQml/qqmlregistration.h>

struct ContentState;
struct ContentNotice;

// The movies or series of one category, searched by title and sorted. Category ids: "all"
// every item, "favorites" the liked ones, "recent" the watched ones, "continue-watching" the
// movies with progress or the series named by a stored episode position, any other the items
// of that category.
class ContentListModel : public CatalogueListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")
    Q_PROPERTY(int order READ order WRITE setOrder NOTIFY orderChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        IconRole,
        RatingRole,
        AddedRole,
        LikedRole,
        WatchedRole,
        ProgressRole,
    };
    Q_ENUM(Role)

    // Orders: as delivered; `added` as an integer ascending; title A-Z; title Z-A; `rating` as
    // a number descending (unreadable counts as 0).
    enum Order { DefaultOrder = 0, AddedOrder, TitleAscending, TitleDescending, RatingOrder };
    Q_ENUM(Order)
    static constexpr int orderCount = 5;

    using CatalogueListModel::CatalogueListModel;

    // `kind` is movie or series: it picks the list the model follows and the
    // "continue-watching" rule.
    void setContents(ContentsType kind, const ContentList &contents);
    ContentsType kind() const { return m_kind; }
    const ContentList &contents() const { return m_contents; }
    void follow(const ContentState &state, const ContentNotice &notice);
    // Series ids with a stored episode position (the "continue-watching" series).
    void setContinuedSeries(const QSet<QString> &ids);

    int order() const { return m_order; }
    void setOrder(int order);
    // Derives the rows again (for example after marks changed a filtered category), keeping
    // the rows that stay in place.
    Q_INVOKABLE void refresh() { update(); }

    ContentPtr contentAt(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void orderChanged();

protected:
    int sourceSize() const override { return int(m_contents.size()); }
    void selectRows(std::vector<int> &rows) const override;
    QString idOfSource(int position) const override { return m_contents.at(position)->id(); }

private:
    void sortRows(std::vector<int> &rows) const;

    ContentsType m_kind{ContentsType::movie};
    ContentList m_contents;
    QSet<QString> m_continuedSeries;
    int m_order{DefaultOrder};
};
