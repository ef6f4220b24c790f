#pragma once

#include "player/played_item.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class Registry;

// The tiles of the in-player search: the movies, the episodes of the selected season or the
// live channels of the state holders, kept when their title contains the search text (any
// case). Movies and channels of hidden categories are left out, and those of adult categories
// until the parental PIN was entered in this session. Derived again at the next read after the
// kind or the text changed.
class PlayerSearchState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY kindChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // Episodes: the season's title shown above the grid; empty otherwise.
    Q_PROPERTY(QString seasonTitle READ seasonTitle NOTIFY itemsChanged)
    // Four tiles per row for episodes, six otherwise.
    Q_PROPERTY(int columns READ columns NOTIFY kindChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)

public:
    enum Role { TitleRole = Qt::UserRole + 1, IconRole };

    explicit PlayerSearchState(QObject *parent = nullptr);
    PlayerSearchState(Registry &registry, QObject *parent = nullptr);

    QString kindName() const { return contentsTypeName(m_kind); }
    void setKindName(const QString &name);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString seasonTitle() const { return m_seasonTitle; }
    int columns() const { return m_kind == ContentsType::episod ? 4 : 6; }
    int count() const { return int(m_items.size()); }

    Q_INVOKABLE QVariant itemAt(int index) const { return QVariant::fromValue(playedItemAt(index)); }
    PlayedItem playedItemAt(int index) const;
    // Derives the items again (the state holders' lists as they are now).
    Q_INVOKABLE void getContentData();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void kindChanged();
    void searchTextChanged();
    void itemsChanged();

private:
    Registry &m_registry;
    ContentsType m_kind{ContentsType::none};
    QString m_searchText;
    QString m_seasonTitle;
    QList<PlayedItem> m_items;
};
