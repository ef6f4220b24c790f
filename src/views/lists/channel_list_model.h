#pragma once

#include "lists/catalogue_list_model.h"
#include "models/channel_model.h"

#include <QtQml/qqmlregistration.h>

struct ContentState;
struct ContentNotice;

// The channels of one category, optionally searched by title and limited to those with an
// archive. Category ids: "all" every channel, "favorites" the liked ones, "recent" the watched
// ones, any other the channels of that category; an empty id applies no category test.
class ChannelListModel : public CatalogueListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A screen state owns its lists")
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

    using CatalogueListModel::CatalogueListModel;

    // The list is shared with the content state, never copied.
    void setChannels(const ChannelList &channels);
    const ChannelList &channels() const { return m_channels; }
    // A new channel list resets the rows; changed marks update their rows.
    void follow(const ContentState &state, const ContentNotice &notice);

    bool archivedOnly() const { return m_archivedOnly; }
    void setArchivedOnly(bool archivedOnly);

    ChannelPtr channelAt(int row) const;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void archivedOnlyChanged();

protected:
    int sourceSize() const override { return int(m_channels.size()); }
    void selectRows(std::vector<int> &rows) const override;
    QString idOfSource(int position) const override { return m_channels.at(position)->id(); }

private:
    ChannelList m_channels;
    bool m_archivedOnly{false};
};
