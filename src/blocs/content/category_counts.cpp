/*
 * Keeps per-kind tallies of how many records each category holds and how many carry each mark, so
 * category rows get their numbers without walking the lists on every read. A kind's Tally is built
 * lazily by count() or archivedChannelsOf() from the list copies taken from the content state,
 * with one mark byte per list position. follow() drops a tally whose list was replaced and, for
 * single marked rows, moves the numbers by taking out the row's old marks and adding its new ones.
 * The series of "continue-watching" come from stored episode positions and are cached apart,
 * dropped by follow() and followEpisods().
 */
#include "blocs/content/category_counts.h"

#include "blocs/content/content_bloc.h"
#include "blocs/episods/episods_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/registry.h"

using namespace Qt::StringLiterals;

namespace {

// Packs a record's marks into the Mark bits: liked 1, watched 2, progress above zero 4, archive 8.
// The last two are read only from record types that have the field, so a liked record with
// progress 0.3 and no tvArchived gives 1|4 = 5.
template <typename Record> quint8 marksOf(const Record &record)
{
    quint8 marks = 0;
    if (record.liked)
        marks |= 1;
    if (record.watched)
        marks |= 2;
    if constexpr (requires { record.progress; }) {
        if (record.progress > 0)
            marks |= 4;
    }
    if constexpr (requires { record.tvArchived; }) {
        if (record.tvArchived)
            marks |= 8;
    }
    return marks;
}

template <typename List, typename Visit> void forEachRecord(const List &list, Visit visit)
{
    for (qsizetype position = 0; position < list.size(); ++position)
        visit(position, *list.at(position));
}

} // namespace

// Starts from the content state's current lists, then follows both holders' publications itself,
// so the owner never has to call follow().
CategoryCounts::CategoryCounts(Registry &registry, QObject *parent)
    : CategoryCounts(registry.get<StorageRepository>(), parent)
{
    ContentBloc &contents = registry.get<ContentBloc>();
    m_movieList = contents.state().movies;
    m_seriesList = contents.state().series;
    m_channelList = contents.state().channels;
    connect(&contents, &ContentBloc::stateChanged, this, &CategoryCounts::follow);
    connect(&registry.get<EpisodsBloc>(), &EpisodsBloc::stateChanged, this, &CategoryCounts::followEpisods);
}

CategoryCounts::CategoryCounts(StorageRepository &storage, QObject *parent)
    : QObject(parent), m_storage(storage)
{}

// Any kind other than movie or series falls to the channel tally; count() turns away other kinds
// before asking.
CategoryCounts::Tally &CategoryCounts::tallyOf(ContentsType kind)
{
    return kind == ContentsType::movie ? m_movies : kind == ContentsType::series ? m_series : m_channels;
}

// Adds sign for each of the liked, watched and progressed bits, also into the archived counters
// when the archive bit is set. Marks 9 (liked, archived) with +1 raise marked[0],
// archivedMarked[0] and archived by one each; the same call with -1 undoes it exactly, which
// follow() relies on.
void CategoryCounts::addMarks(Share &share, quint8 marks, int sign)
{
    for (int bit = 0; bit < 3; ++bit) {
        if (marks & (1 << bit)) {
            share.marked[bit] += sign;
            if (marks & Archived)
                share.archivedMarked[bit] += sign;
        }
    }
    if (marks & Archived)
        share.archived += sign;
}

// Counts from scratch, pushing each record's byte in list order, so tally.marks[position] is the
// byte of the record follow() later finds at that position.
void CategoryCounts::build(ContentsType kind, Tally &tally)
{
    tally = Tally{};
    const auto visit = [&](qsizetype, const auto &record) {
        const quint8 marks = marksOf(record);
        tally.marks.push_back(marks);
        Share &share = tally.byCategory[record.categoryId()];
        ++tally.whole.items;
        ++share.items;
        addMarks(tally.whole, marks, +1);
        addMarks(share, marks, +1);
    };
    if (kind == ContentsType::movie) {
        tally.marks.reserve(size_t(m_movieList.size()));
        forEachRecord(m_movieList, visit);
    } else if (kind == ContentsType::series) {
        tally.marks.reserve(size_t(m_seriesList.size()));
        forEachRecord(m_seriesList, visit);
    } else {
        tally.marks.reserve(size_t(m_channelList.size()));
        forEachRecord(m_channelList, visit);
    }
    tally.built = true;
}

// Keeps the text before the first colon of each entry; entries without one are dropped, and
// repeats collapse. "12:3-0.5,12:4-0.1,7:9-0.9" gives {12, 7}.
QSet<QString> CategoryCounts::continuedSeriesIds(const QString &stored)
{
    QSet<QString> ids;
    for (const QString &entry : stored.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(u':');
        if (colon >= 0)
            ids.insert(entry.left(colon));
    }
    return ids;
}

// At -1 the stored positions are read again and matched against the series list, filling the total
// and the per-category map together; an unknown category gives 0.
int CategoryCounts::continuedSeries(const QString &categoryId)
{
    if (m_continuedSeries < 0) {
        // A series counts once, whatever the number of its entries.
        const QSet<QString> ids = continuedSeriesIds(m_storage.getStringData(u"continue-watch-episods"_s));
        int count = 0;
        m_continuedByCategory.clear();
        if (!ids.isEmpty()) {
            for (const ContentPtr &series : m_seriesList) {
                if (ids.contains(series->id())) {
                    ++count;
                    ++m_continuedByCategory[series->categoryId()];
                }
            }
        }
        m_continuedSeries = count;
    }
    return categoryId.isEmpty() ? m_continuedSeries : m_continuedByCategory.value(categoryId);
}

int CategoryCounts::count(const QString &categoryId, ContentsType kind, bool catchUp,
                          const QSet<QString> &leftOut)
{
    if (kind != ContentsType::movie && kind != ContentsType::series && kind != ContentsType::channel)
        return 0;
    Tally &tally = tallyOf(kind);
    if (!tally.built)
        build(kind, tally);
    // A pseudo-category's number from a share of the list: the whole, less the left-out ones.
    const auto pseudo = [&](const auto &of) {
        // With 10 items in the whole list and 3 in a left-out category, "all" gives 7; a left-out
        // id with no items here subtracts nothing.
        int count = of(tally.whole);
        for (const QString &id : leftOut) {
            const auto share = tally.byCategory.constFind(id);
            if (share != tally.byCategory.cend())
                count -= of(*share);
        }
        return count;
    };
    // Picks one mark bit (0 liked, 1 watched, 2 progressed), from the archived counters when
    // catchUp is set.
    const auto marked = [catchUp](int bit) {
        return [catchUp, bit](const Share &share) {
            return catchUp ? share.archivedMarked[size_t(bit)] : share.marked[size_t(bit)];
        };
    };
    if (categoryId == u"all")
        return pseudo([catchUp](const Share &share) { return catchUp ? share.archived : share.items; });
    if (categoryId == u"recent")
        return pseudo(marked(1));
    if (categoryId == u"favorites")
        return pseudo(marked(0));
    if (categoryId == u"continue-watching") {
        if (kind != ContentsType::series)
            return pseudo(marked(2));
        if (catchUp)
            return 0; // series have no archive
        // For series the mark bits are not used: the number comes from the stored episode
        // positions, less those of each left-out category.
        int count = continuedSeries();
        for (const QString &id : leftOut)
            count -= continuedSeries(id);
        return count;
    }
    // value() gives an all-zero Share for an id no record names, so an unknown category counts 0.
    const Share share = tally.byCategory.value(categoryId);
    return catchUp ? share.archived : share.items;
}

int CategoryCounts::archivedChannelsOf(const QString &categoryId)
{
    Tally &tally = tallyOf(ContentsType::channel);
    if (!tally.built)
        build(ContentsType::channel, tally);
    return tally.byCategory.value(categoryId).archived;
}

// Replaced lists are handled before marked rows: their tally is reset to unbuilt, so the row
// adjustment below is skipped and the next read counts the new list afresh.
void CategoryCounts::follow(const ContentState &state, const ContentNotice &notice)
{
    m_movieList = state.movies;
    m_seriesList = state.series;
    m_channelList = state.channels;
    const auto replaced = [&](ContentsType kind, Tally &tally) {
        if (!notice.replacedAny(ContentNotice::listOf(kind)))
            return false;
        tally = Tally{};
        if (kind == ContentsType::series)
            m_continuedSeries = -1;
        return true;
    };
    bool changed[3] = {replaced(ContentsType::movie, m_movies), replaced(ContentsType::series, m_series),
                       replaced(ContentsType::channel, m_channels)};

    if (notice.allMarksChanged) {
        // The history was emptied: recount the marks from the records on the next read.
        for (Tally *tally : {&m_movies, &m_series, &m_channels})
            tally->built = false;
        m_continuedSeries = -1;
        changed[0] = changed[1] = changed[2] = true;
    } else if (!notice.markedRows.isEmpty()) {
        Tally &tally = tallyOf(notice.markedType);
        // An unbuilt tally needs no adjustment; its next build reads the marks from the records.
        if (tally.built) {
            for (const int position : notice.markedRows) {
                if (position < 0 || size_t(position) >= tally.marks.size())
                    continue;
                quint8 now = 0;
                QString category;
                if (notice.markedType == ContentsType::channel) {
                    const ChannelModel &channel = *state.channels.at(position);
                    now = marksOf(channel);
                    category = channel.categoryId();
                } else {
                    const ContentModel &content =
                        *(notice.markedType == ContentsType::movie ? state.movies : state.series).at(position);
                    now = marksOf(content);
                    category = content.categoryId();
                }
                // The old byte is taken out and the new one put into the whole and the record's
                // category, then stored, so a repeated notice for the row never counts it twice. A
                // record going from 1 (liked) to 3 leaves favorites as it was and raises recent by
                // one.
                Share &share = tally.byCategory[category];
                const quint8 before = tally.marks[size_t(position)];
                addMarks(tally.whole, before, -1);
                addMarks(share, before, -1);
                addMarks(tally.whole, now, +1);
                addMarks(share, now, +1);
                tally.marks[size_t(position)] = now;
            }
        }
        changed[notice.markedType == ContentsType::movie    ? 0
                : notice.markedType == ContentsType::series ? 1
                                                            : 2] = true;
    }
    const ContentsType kinds[3] = {ContentsType::movie, ContentsType::series, ContentsType::channel};
    for (int i = 0; i < 3; ++i) {
        if (changed[i])
            emit countsChanged(kinds[i]);
    }
}

// The tallies hold no episode data, so only the series cache is dropped; the next read takes the
// stored positions again.
void CategoryCounts::followEpisods(const EpisodsState &, const EpisodsNotice &notice)
{
    // A stored episode position may add a series to "continue-watching".
    if (notice.markedRows.isEmpty())
        return;
    m_continuedSeries = -1;
    emit countsChanged(ContentsType::series);
}
