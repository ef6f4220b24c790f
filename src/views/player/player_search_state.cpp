/*
 * Backs the in-player search grid as a flat list model. Setting the kind or the search text stores
 * the value, signals the change and at once rebuilds the items from the content or episode state
 * holders. Rows expose a title and an icon to QML through two roles. seasonTitle and count follow
 * the rebuilt list through itemsChanged.
 */
#include "player/player_search_state.h"

#include "app/app_context.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QSet>

namespace {

// The browsers' filter for the items of a kind: the hidden categories, and the adult ones
// while the parental lock is closed.
QSet<QString> filteredCategories(Registry &registry, ContentsType kind, const CategoryList &categories)
{
    // The hidden category ids from storage seed the set. Adult categories are matched by their
    // title but added by their id, and only while the lock is closed.
    const QStringList hidden = registry.get<StorageRepository>().getLockedCategories(kind);
    QSet<QString> out(hidden.cbegin(), hidden.cend());
    if (!registry.get<ParentalLock>().isUnlocked()) {
        for (const CategoryModel &category : categories) {
            if (UtilRepository::isAdult(category.title))
                out.insert(category.id);
        }
    }
    return out;
}

} // namespace

PlayerSearchState::PlayerSearchState(QObject *parent) : PlayerSearchState(AppContext::registry(), parent) {}

PlayerSearchState::PlayerSearchState(Registry &registry, QObject *parent)
    : QAbstractListModel(parent), m_registry(registry)
{}

void PlayerSearchState::setKindName(const QString &name)
{
    const ContentsType kind = contentsTypeFrom(name);
    // An unchanged kind returns before signalling, so repeated writes from QML trigger no rebuild.
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
    getContentData();
}

void PlayerSearchState::setSearchText(const QString &text)
{
    // Same guard as for the kind: only a real change of text rebuilds the list.
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    getContentData();
}

void PlayerSearchState::getContentData()
{
    QList<PlayedItem> items;
    QString seasonTitle;
    // The needle is lowered once and each title is lowered per test. An empty needle keeps every
    // item, and "star" keeps "Lone Star".
    const QString needle = m_searchText.toLower();
    const auto keep = [&needle](const QString &title) {
        return needle.isEmpty() || title.toLower().contains(needle);
    };
    const ContentState &contents = m_registry.get<ContentBloc>().state();
    if (m_kind == ContentsType::movie) {
        const QSet<QString> out = filteredCategories(m_registry, m_kind, contents.movieCategories);
        for (const ContentPtr &movie : contents.movies)
            if (!out.contains(movie->categoryId()) && keep(movie->title()))
                items.append(PlayedItem(ContentsType::movie, movie));
    } else if (m_kind == ContentsType::channel) {
        const QSet<QString> out = filteredCategories(m_registry, m_kind, contents.channelCategories);
        for (const ChannelPtr &channel : contents.channels)
            if (!out.contains(channel->categoryId()) && keep(channel->title()))
                items.append(PlayedItem(ContentsType::channel, channel));
    } else if (m_kind == ContentsType::episod) {
        const EpisodsState &state = m_registry.get<EpisodsBloc>().state();
        // A season index outside the list, such as -1 before any season is chosen, leaves both the
        // items and the season title empty.
        if (state.selectedSeasonIndex >= 0 && state.selectedSeasonIndex < state.seasons.size()) {
            const SeasonModel &season = state.seasons.at(state.selectedSeasonIndex);
            seasonTitle = season.title;
            // Episodes are matched by the season's number, not by its position in the list.
            for (const EpisodPtr &episod : state.episods)
                if (episod->season() == season.number && keep(episod->title()))
                    items.append(PlayedItem(episod));
        }
    }
    // The whole list is swapped inside a model reset so attached views rebuild. itemsChanged
    // follows so bindings on count and seasonTitle read the new values.
    beginResetModel();
    m_items = items;
    m_seasonTitle = seasonTitle;
    endResetModel();
    emit itemsChanged();
}

PlayedItem PlayerSearchState::playedItemAt(int index) const
{
    // An index outside the list yields a default-constructed item rather than failing.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : PlayedItem();
}

int PlayerSearchState::rowCount(const QModelIndex &parent) const
{
    // The model is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant PlayerSearchState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const PlayedItem &item = m_items.at(index.row());
    switch (role) {
    case TitleRole:
        return item.title();
    case IconRole:
        return item.icon();
    default:
        return {};
    }
}

QHash<int, QByteArray> PlayerSearchState::roleNames() const
{
    // These are the names QML delegates use to read the two roles.
    return {{TitleRole, "title"}, {IconRole, "icon"}};
}
