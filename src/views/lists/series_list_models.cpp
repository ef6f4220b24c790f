/*
 * Two list models for the open series, both driven by an EpisodsState through its notices. Seasons
 * are always all shown in the delivered order. Episodes are filtered by a chosen season string. A
 * replaced list is copied and rebuilt as one reset. Episodes whose marks changed in place only get
 * dataChanged for their watched and progress roles, and only where their row is shown.
 */
#include "lists/series_list_models.h"

#include "blocs/episods/episods_state.h"

#include <numeric>

SeasonListModel::SeasonListModel(QObject *parent) : IndexedListModel(parent) {}

void SeasonListModel::setSeasons(const SeasonList &seasons)
{
    m_seasons = seasons;
    rebuild();
}

void SeasonListModel::follow(const EpisodsState &state, const EpisodsNotice &notice)
{
    // Without a replacement the seasons are left as they are; marks never concern them.
    if (notice.seasonsReplaced)
        setSeasons(state.seasons);
}

void SeasonListModel::selectRows(std::vector<int> &rows) const
{
    // Every season is shown in order: three seasons give rows [0,1,2].
    rows.resize(size_t(m_seasons.size()));
    std::iota(rows.begin(), rows.end(), 0);
}

SeasonModel SeasonListModel::seasonAt(int row) const
{
    const int position = sourcePosition(row);
    return position >= 0 ? m_seasons.at(position) : SeasonModel{};
}

QVariant SeasonListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const SeasonModel &season = m_seasons.at(sourcePosition(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return season.title;
    case NumberRole:
        return season.number;
    case CoverRole:
        return season.cover;
    default:
        return {};
    }
}

QHash<int, QByteArray> SeasonListModel::roleNames() const
{
    return {{TitleRole, "title"}, {NumberRole, "number"}, {CoverRole, "cover"}};
}

EpisodeListModel::EpisodeListModel(QObject *parent) : IndexedListModel(parent) {}

void EpisodeListModel::setEpisods(const EpisodList &episods)
{
    m_episods = episods;
    rebuild();
}

void EpisodeListModel::follow(const EpisodsState &state, const EpisodsNotice &notice)
{
    if (notice.episodsReplaced)
        setEpisods(state.episods);
    else
        sourceChanged(notice.markedRows, {WatchedRole, ProgressRole});
}

void EpisodeListModel::setSeason(const QString &season)
{
    // The same season again causes neither a reset nor a seasonChanged signal.
    if (season == m_season)
        return;
    m_season = season;
    rebuild();
    emit seasonChanged();
}

void EpisodeListModel::selectRows(std::vector<int> &rows) const
{
    // An empty season shows no episodes at all, rather than every episode.
    if (m_season.isEmpty())
        return;
    for (int position = 0; position < m_episods.size(); ++position) {
        // The episode's season is compared as exact text with the chosen one.
        if (m_episods.at(position)->season() == m_season)
            rows.push_back(position);
    }
}

EpisodPtr EpisodeListModel::episodAt(int row) const
{
    const int position = sourcePosition(row);
    // A row outside the shown rows gives a null pointer, which data turns into an empty value.
    return position >= 0 ? m_episods.at(position) : EpisodPtr();
}

QVariant EpisodeListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index and a null record both end in an empty value.
    const EpisodPtr episod =
        checkIndex(index, CheckIndexOption::IndexIsValid) ? episodAt(index.row()) : nullptr;
    if (!episod)
        return {};
    switch (role) {
    case IdRole:
        return episod->id();
    case Qt::DisplayRole:
    case TitleRole:
        return episod->title();
    case IconRole:
        return episod->icon();
    case SeasonRole:
        return episod->season();
    case WatchedRole:
        return episod->watched;
    case ProgressRole:
        return episod->progress;
    default:
        return {};
    }
}

QHash<int, QByteArray> EpisodeListModel::roleNames() const
{
    return {{IdRole, "episodId"},   {TitleRole, "title"},     {IconRole, "icon"},
            {SeasonRole, "season"}, {WatchedRole, "watched"}, {ProgressRole, "progress"}};
}
