/*
 * Keeps a shared channel list and derives its shown rows from the category id, the title search,
 * the locked categories and the archive-only flag. A new channel list from the content state
 * resets the rows. Changed likes or watch marks only refresh those two roles. Rows keep the source
 * list's order; nothing is sorted.
 */
#include "lists/channel_list_model.h"

#include "blocs/content/content_state.h"
#include "lists/title_search.h"

#include <numeric>

using namespace Qt::StringLiterals;

void ChannelListModel::setChannels(const ChannelList &channels)
{
    m_channels = channels;
    rebuild();
}

void ChannelListModel::follow(const ContentState &state, const ContentNotice &notice)
{
    // A replaced list takes precedence over marks in the same notice, since the rebuild reads
    // every channel's marks again.
    if (notice.replacedAny(ContentNotice::Channels))
        setChannels(state.channels);
    else if (notice.allMarksChanged)
        allSourceChanged({LikedRole, WatchedRole});
    else if (notice.markedType == ContentsType::channel)
        sourceChanged(notice.markedRows, {LikedRole, WatchedRole});
}

void ChannelListModel::setArchivedOnly(bool archivedOnly)
{
    if (archivedOnly == m_archivedOnly)
        return;
    m_archivedOnly = archivedOnly;
    rebuild();
    emit archivedOnlyChanged();
}

void ChannelListModel::selectRows(std::vector<int> &rows) const
{
    enum class Test { any, liked, watched, category };
    // Example: "favorites" keeps the liked channels and "recent" the watched ones, while an empty
    // id is treated like "all".
    const Test test = categoryId().isEmpty() || categoryId() == u"all" ? Test::any
                      : categoryId() == u"favorites"                   ? Test::liked
                      : categoryId() == u"recent"                      ? Test::watched
                                                                       : Test::category;
    const QString category = categoryId();
    const TitleSearch search(searchText());
    const QSet<QString> &locked = lockedCategories();
    // Example: three channels and no filter give rows 0, 1, 2.
    if (test == Test::any && !m_archivedOnly && search.isEmpty() && locked.isEmpty()) {
        // Every channel: no record needs to be read.
        rows.resize(size_t(m_channels.size()));
        std::iota(rows.begin(), rows.end(), 0);
        return;
    }
    for (int position = 0; position < m_channels.size(); ++position) {
        const ChannelModel &channel = *m_channels.at(position);
        // The archive and lock tests come before the category test, so they apply under "all" and
        // "favorites" too.
        if (m_archivedOnly && !channel.tvArchived)
            continue;
        if (!locked.isEmpty() && locked.contains(channel.categoryId()))
            continue;
        switch (test) {
        case Test::any:
            break;
        case Test::liked:
            if (!channel.liked)
                continue;
            break;
        case Test::watched:
            if (!channel.watched)
                continue;
            break;
        case Test::category:
            if (channel.categoryId() != category)
                continue;
            break;
        }
        // The title search runs only on channels that passed every other test.
        if (!search.isEmpty() && !search.matches(channel.title()))
            continue;
        rows.push_back(position);
    }
}

ChannelPtr ChannelListModel::channelAt(int row) const
{
    const int position = sourcePosition(row);
    // A row outside the list gives a null pointer, which data turns into an empty value.
    return position >= 0 ? m_channels.at(position) : ChannelPtr();
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    const ChannelPtr channel =
        checkIndex(index, CheckIndexOption::IndexIsValid) ? channelAt(index.row()) : nullptr;
    if (!channel)
        return {};
    switch (role) {
    case IdRole:
        return channel->id();
    case Qt::DisplayRole:
    case TitleRole:
        return channel->title();
    case NumberRole:
        return channel->number();
    case IconRole:
        return channel->icon();
    case LikedRole:
        return channel->liked;
    case WatchedRole:
        return channel->watched;
    case ArchivedRole:
        return channel->tvArchived;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{IdRole, "channelId"}, {TitleRole, "title"},     {NumberRole, "number"},    {IconRole, "icon"},
            {LikedRole, "liked"},  {WatchedRole, "watched"}, {ArchivedRole, "archived"}};
}
