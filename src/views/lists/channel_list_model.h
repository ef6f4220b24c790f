#pragma once

#include "lists/indexed_list_model.h"
#include "models/channel_model.h"

#include <QtQml/qqmlregistration.h>

struct ContentState;
struct ContentNotice;

// The channels of one category, optionally searched by title and limited to those with an
// archive. Category ids: "all" every channel, "favorites" the liked ones, "recent" the watched
// ones, any other the channels of that category; an empty id applies no category test.
class ChannelListModel : public IndexedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")
    Q_PROPERTY(QString categoryId READ categoryId WRITE setCategoryId NOTIFY categoryIdChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool archivedOnly READ archivedOnly WRITE setArchivedOnly NOTIFY archivedOnlyChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        NumberRole,
        IconRole,
        LikedRole,
        WatchedRole,
        ArchivedRole,
    };
    Q_ENUM(Role)

    explicit ChannelListModel(QObject *parent = nullptr);

    // The list is shared with the content state, never copied.
    void setChannels(const ChannelList &channels);
    const ChannelList &channels() const { return m_channels; }
    // A new channel list resets the rows; changed marks update their rows.
    void follow(const ContentState &state, const ContentNotice &notice);

    QString categoryId() const { return m_categoryId; }
    void setCategoryId(const QString &id);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool archivedOnly() const { return m_archivedOnly; }
    void setArchivedOnly(bool archivedOnly);

    ChannelPtr channelAt(int row) const;
    // The row of the first shown channel with this id, or -1.
    Q_INVOKABLE int rowOfId(const QString &id) const;
    Q_INVOKABLE QString idAt(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void categoryIdChanged();
    void searchTextChanged();
    void archivedOnlyChanged();

protected:
    int sourceSize() const override { return int(m_channels.size()); }
    void selectRows(std::vector<int> &rows) const override;

private:
    ChannelList m_channels;
    QString m_categoryId{QStringLiteral("all")};
    QString m_searchText;
    bool m_archivedOnly{false};
};
