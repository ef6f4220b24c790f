/*
 * Builds one kind's category and item models from the content state in the registry and keeps them
 * in step. Each content publication passes its notice to the models, replaced categories refresh
 * the adult lock, and the lock's unlocked signal reapplies it. The series kind also reads its
 * continued series from storage at start, when episode rows are marked, and when marks or the
 * series list change. Replaced categories that arrive with a new item list skip the lock's own
 * derivation, since the new list derives its rows once anyway.
 */
#include "lists/catalogue_lists.h"

#include "blocs/content/category_counts.h"
#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

using namespace Qt::StringLiterals;

CatalogueLists::CatalogueLists(Registry &registry, ContentsType kind, QObject *parent)
    : QObject(parent), m_kind(kind), m_storage(registry.get<StorageRepository>()),
      m_lock(registry.get<ParentalLock>())
{
    ContentBloc &contents = registry.get<ContentBloc>();
    const ContentState &state = contents.state();
    // Counts are attached before the categories, so the count role has a source from the first
    // rows.
    m_categories.setCounts(&registry.get<CategoryCounts>());
    m_categories.setHiddenIds(m_storage.getLockedCategories(kind));
    switch (kind) {
    case ContentsType::movie:
        m_categories.setCategories(kind, state.movieCategories);
        // The lock is set before the items, so the first rows built by setContents already leave
        // the adult items out.
        applyLock(state.movieCategories);
        m_contents.setContents(kind, state.movies);
        break;
    case ContentsType::series:
        m_categories.setCategories(kind, state.seriesCategories);
        applyLock(state.seriesCategories);
        readContinuedSeries();
        m_contents.setContents(kind, state.series);
        connect(&registry.get<EpisodsBloc>(), &EpisodsBloc::stateChanged, this,
                [this](const EpisodsState &, const EpisodsNotice &notice) {
                    // Episode notices without marked rows do not read storage again.
                    if (!notice.markedRows.isEmpty())
                        readContinuedSeries();
                });
        break;
    default:
        m_categories.setCategories(kind, state.channelCategories);
        applyLock(state.channelCategories);
        m_channels.setChannels(state.channels);
        break;
    }
    // The PIN entered: everything shows for the rest of the session; a session closed again
    // leaves the adult items out again.
    connect(&m_lock, &ParentalLock::unlockedChanged, this, [this, bloc = &contents] {
        const ContentState &state = bloc->state();
        // The kind picks its category list from the current state, and applyLock derives the item
        // rows with the new locked set.
        applyLock(m_kind == ContentsType::movie    ? state.movieCategories
                  : m_kind == ContentsType::series ? state.seriesCategories
                                                   : state.channelCategories);
    });
    connect(&contents, &ContentBloc::stateChanged, this,
            [this](const ContentState &next, const ContentNotice &notice) {
                m_categories.follow(next, notice);
                // One reset per publication: a new item list derives its rows anyway.
                const bool itemsReplaced = notice.replacedAny(ContentNotice::listOf(m_kind));
                switch (m_kind) {
                case ContentsType::movie:
                    if (notice.replacedAny(ContentNotice::MovieCategories))
                        applyLock(next.movieCategories, !itemsReplaced);
                    break;
                case ContentsType::series:
                    if (notice.replacedAny(ContentNotice::SeriesCategories))
                        applyLock(next.seriesCategories, !itemsReplaced);
                    break;
                default:
                    if (notice.replacedAny(ContentNotice::ChannelCategories))
                        applyLock(next.channelCategories, !itemsReplaced);
                    break;
                }
                if (m_kind == ContentsType::channel) {
                    m_channels.follow(next, notice);
                } else {
                    // The continued ids are read before the contents follow, so a new series list
                    // derives its rows with them.
                    if (m_kind == ContentsType::series &&
                        (notice.allMarksChanged || notice.replacedAny(ContentNotice::Series)))
                        readContinuedSeries();
                    m_contents.follow(next, notice);
                }
            });
}

void CatalogueLists::applyLock(const CategoryList &categories, bool derive)
{
    // An unlocked session locks nothing, so the empty set clears the filter in both models.
    const QSet<QString> locked = m_lock.isUnlocked() ? QSet<QString>() : adultCategoryIds(categories);
    // The counts of the pseudo-categories count what the item list shows.
    m_categories.setLockedCategories(locked);
    if (m_kind == ContentsType::channel)
        m_channels.setLockedCategories(locked, derive);
    else
        m_contents.setLockedCategories(locked, derive);
}

QSet<QString> CatalogueLists::adultCategoryIds(const CategoryList &categories)
{
    QSet<QString> ids;
    for (const CategoryModel &category : categories) {
        // Only the title decides; a category whose title isAdult accepts is locked by its id.
        if (UtilRepository::isAdult(category.title))
            ids.insert(category.id);
    }
    return ids;
}

void CatalogueLists::reloadHidden()
{
    m_categories.setHiddenIds(m_storage.getLockedCategories(m_kind));
}

void CatalogueLists::readContinuedSeries()
{
    // CategoryCounts turns the stored string into series ids; setContinuedSeries rebuilds only
    // while the series list shows "continue-watching".
    m_contents.setContinuedSeries(
        CategoryCounts::continuedSeriesIds(m_storage.getStringData(u"continue-watch-episods"_s)));
}
