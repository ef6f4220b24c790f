/*
 * Runs the search screen. The typed text is cut into folded words and searched off the interface
 * thread over a snapshot of channels, movies, series, exclusion scopes and guide location. Results
 * appear as header, item and "More" rows through SearchResultsModel. Each start bumps a shared
 * serial: a queued search that is no longer latest returns empty, and a stale finished one only
 * adds its folded titles to the cache. Item rows hold positions into m_matches, which index
 * m_shown, so the two are replaced together. Keys move a current row that skips headers;
 * activation plays, opens details, plays catch-up or toggles reminders.
 */
#include "search/search_screen_state.h"

#include "app/app_context.h"
#include "app/qml_app_shell.h"
#include "blocs/content/content_bloc.h"
#include "guide/guide_actions.h"
#include "lists/catalogue_lists.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/xmltv_guide.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QDateTime>
#include <QFuture>
#include <QtConcurrent>

#include <numeric>

using namespace Qt::StringLiterals;

namespace {

// Seconds in a day, used to turn the archive length in days into a time window.
constexpr qint64 day = 24 * 3600;

// Both arrays are indexed by a row's group, in the order groupSize uses.
const char *const groupNames[] = {"Channels", "Movies", "Series", "Programmes"};
const char *const groupKeys[] = {"channels", "movies", "series", "programmes"};

// The categories not shown of one kind: the hidden ones, and those for adults while locked.
QSet<QString> excludedOf(const StorageRepository &storage, bool unlocked, ContentsType kind,
                         const CategoryList &categories)
{
    // When unlocked only the categories locked in storage are excluded; otherwise the adult ones
    // are too, and duplicates collapse in the set.
    QSet<QString> out = unlocked ? QSet<QString>() : CatalogueLists::adultCategoryIds(categories);
    for (const QString &id : storage.getLockedCategories(kind))
        out.insert(id);
    return out;
}

QString timeText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(u"HH:mm"_s);
}

} // namespace

// ---- Results

SearchResultsModel::SearchResultsModel(SearchScreenState &state) : QAbstractListModel(&state), m_state(state) {}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{KindRole, "kind"},     {GroupRole, "group"}, {TitleRole, "title"},
            {DetailRole, "detail"}, {IconRole, "icon"},   {CountRole, "count"}};
}

void SearchResultsModel::setRows(std::vector<Row> rows)
{
    // The model is always reset, but countChanged fires only when the number of rows differs.
    const bool counted = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (counted)
        emit countChanged();
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case KindRole:
        return row.kind;
    case GroupRole:
        return row.group;
    case CountRole:
        // Every row of a group reports the same count, read from the state.
        return m_state.groupSize(row.group);
    default:
        break;
    }
    // Positions go through the match vectors into m_shown, the snapshot the matches were computed
    // from, not into the current content state.
    const SearchScreenState::Source &source = m_state.m_shown;
    const CatalogueSearch::Matches &matches = *m_state.m_matches;
    if (row.kind == SearchScreenState::HeaderRow) {
        // The header title is looked up through UtilRepository when it is registered, else the
        // English name is used.
        if (role == TitleRole)
            return m_state.m_registry && m_state.m_registry->isRegistered<UtilRepository>()
                       ? m_state.m_registry->get<UtilRepository>().getText(
                             QString::fromLatin1(groupKeys[row.group]), QString::fromLatin1(groupNames[row.group]))
                       : QString::fromLatin1(groupNames[row.group]);
        return {};
    }
    if (row.kind == SearchScreenState::MoreRow) {
        if (role == TitleRole)
            return u"More (%1)"_s.arg(m_state.groupSize(row.group) - SearchScreenState::firstRows);
        return {};
    }
    switch (row.group) {
    case SearchScreenState::Channels: {
        const ChannelPtr &channel = source.channels.at(matches.channels[size_t(row.position)]);
        if (role == TitleRole)
            return channel->numberedTitle();
        if (role == IconRole)
            return channel->icon();
        if (role == DetailRole)
            return m_state.detailOf(row.group, row.position);
        return {};
    }
    case SearchScreenState::Movies:
    case SearchScreenState::Series: {
        const bool movie = row.group == SearchScreenState::Movies;
        const ContentPtr &content = movie ? source.movies.at(matches.movies[size_t(row.position)])
                                          : source.series.at(matches.series[size_t(row.position)]);
        if (role == TitleRole)
            return content->title();
        if (role == IconRole)
            return content->icon();
        if (role == DetailRole)
            return m_state.detailOf(row.group, row.position);
        return {};
    }
    default: {
        // Programme rows index m_programmes directly, with no match vector in between.
        const ProgrammeHit &hit = m_state.m_programmes.at(row.position);
        if (role == TitleRole)
            return hit.title;
        if (role == IconRole)
            return hit.channel->icon();
        if (role == DetailRole)
            return m_state.detailOf(row.group, row.position);
        return {};
    }
    }
}

// ---- State

SearchScreenState::SearchScreenState(QObject *parent) : SearchScreenState(AppContext::registry(), parent) {}

SearchScreenState::SearchScreenState(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(&registry), m_results(*this)
{
    // One search at a time; one overtaken before it starts returns at once.
    m_pool.setMaxThreadCount(1);
    // The snapshot is taken on the interface thread in start; the later constData comparisons tell
    // whether the lists are still the same data.
    m_sourceOf = [&registry] {
        Source source;
        const ContentState &state = registry.get<ContentBloc>().state();
        source.channels = state.channels;
        source.movies = state.movies;
        source.series = state.series;
        source.scope = scopeOf(registry, state);
        ContentRepository &repository = registry.get<ContentRepository>();
        source.guideKey = repository.currentGuideKey();
        // The guide path is only fetched when there is a guide key; an empty path turns off the
        // programme search.
        source.guidePath = source.guideKey.isEmpty() ? QString() : repository.guidePath();
        // Taken once, so every programme in one search is classed against the same instant.
        source.now = QDateTime::currentSecsSinceEpoch();
        return source;
    };
    if (registry.isRegistered<ParentalLock>()) {
        // The PIN entered (or the session locked again): the same text, searched again.
        connect(&registry.get<ParentalLock>(), &ParentalLock::unlockedChanged, this, [this] { start(); });
    }
    if (registry.isRegistered<ContentBloc>()) {
        connect(&registry.get<ContentBloc>(), &ContentBloc::stateChanged, this,
                [this](const ContentState &, const ContentNotice &notice) {
                    // Only notices that replace channels, movies or series start a new search.
                    if (notice.replacedAny(ContentNotice::Channels | ContentNotice::Movies | ContentNotice::Series))
                        start();
                });
    }
}

// Storing the largest serial makes every queued task skip its work, and waitForDone keeps a
// running task from outliving the members it reports to.
SearchScreenState::~SearchScreenState()
{
    *m_alive = false;
    // Searches still queued return at once; the one running is waited for.
    m_latest->store(~quint64(0));
    m_pool.waitForDone();
}

// Both the storage and the parental lock must be registered, since they are fetched with get.
CatalogueSearch::Scope SearchScreenState::scopeOf(Registry &registry, const ContentState &state)
{
    const StorageRepository &storage = registry.get<StorageRepository>();
    const bool unlocked = registry.get<ParentalLock>().isUnlocked();
    return {excludedOf(storage, unlocked, ContentsType::channel, state.channelCategories),
            excludedOf(storage, unlocked, ContentsType::movie, state.movieCategories),
            excludedOf(storage, unlocked, ContentsType::series, state.seriesCategories)};
}

void SearchScreenState::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    start();
}

QList<int> SearchScreenState::counts() const
{
    QList<int> out;
    for (int group = 0; group < GroupCount; ++group)
        out << groupSize(group);
    return out;
}

int SearchScreenState::groupSize(int group) const
{
    switch (group) {
    case Channels:
        return int(m_matches->channels.size());
    case Movies:
        return int(m_matches->movies.size());
    case Series:
        return int(m_matches->series.size());
    default:
        return int(m_programmes.size());
    }
}

void SearchScreenState::start()
{
    // The serial rises first, so even an empty text overtakes any search under way.
    const quint64 serial = ++*m_latest;
    const QStringList words = CatalogueSearch::words(m_text);
    if (words.isEmpty() || !m_sourceOf) {
        // Nothing to look for: nothing shown, and a search under way is dropped.
        finished(Outcome{serial, {}, {}, {}});
        return;
    }
    Source source = m_sourceOf();
    // A longer text over the same lists looks only among the matches shown.
    const bool narrower = CatalogueSearch::narrows(words, m_words) &&
                          source.channels.constData() == m_shown.channels.constData() &&
                          source.movies.constData() == m_shown.movies.constData() &&
                          source.series.constData() == m_shown.series.constData() &&
                          source.scope.channels == m_shown.scope.channels &&
                          source.scope.movies == m_shown.scope.movies && source.scope.series == m_shown.scope.series;
    // Shared with the search, never copied.
    const std::shared_ptr<const CatalogueSearch::Matches> previous = narrower ? m_matches : nullptr;
    if (!m_searching) {
        m_searching = true;
        emit searchingChanged();
    }
    // The task gets its own copies and shared pointers, so it never reads members of this object.
    const std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    const QString text = m_text;
    const QStringList previousWords = m_words;
    auto *watcher = new QFutureWatcher<std::pair<Outcome, Source>>(this);
    // Runs on the interface thread once the task returns; the watcher deletes itself later.
    connect(watcher, &QFutureWatcher<std::pair<Outcome, Source>>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const auto result = watcher->future().result();
        // The folded titles are kept even from a search overtaken.
        for (size_t list = 0; list < m_folded.size(); ++list) {
            // A skipped task returns null entries, which leave the cache as it is.
            if (result.first.folded[list])
                m_folded[list] = result.first.folded[list];
        }
        // A stale result is dropped only after its folded titles are cached.
        if (result.first.serial != m_latest->load())
            return;
        // m_shown is set before finished so the new rows index the snapshot their matches came
        // from.
        m_shown = result.second;
        finished(result.first);
    });
    // folded = m_folded copies the cache as it stands at start.
    watcher->setFuture(QtConcurrent::run(&m_pool, [source = std::move(source), text, previousWords, previous,
                                                    folded = m_folded, latest, serial]() -> std::pair<Outcome, Source> {
        // Checked when the task begins: if a newer start or the destructor has changed the serial,
        // no work is done.
        if (latest->load() != serial)
            return {Outcome{}, Source{}};
        Outcome outcome = run(source, text, previousWords, previous.get(), folded);
        outcome.serial = serial;
        return {std::move(outcome), source};
    }));
}

// Runs on the pool thread. It starts the programme lookup on another thread, folds any titles not
// cached, splits the channel matching across two threads, and merges the results.
SearchScreenState::Outcome SearchScreenState::run(const Source &source, const QString &text,
                                                  const QStringList &previousWords,
                                                  const CatalogueSearch::Matches *previous, const Folded &folded)
{
    Outcome out;
    out.words = CatalogueSearch::words(text);
    if (out.words.isEmpty())
        return out;
    // Programmes from two letters on, beside the rest: on air or to come first, then past ones
    // with an archive.
    QFuture<QList<ProgrammeHit>> programmes =
        QtConcurrent::run([&source, &text, &out] { return findProgrammes(source, text, out.words); });
    // The folded titles of lists met for the first time, the channels' on a second thread.
    out.folded = folded;
    // Cached titles are reused only when they were made from the same list data with the same
    // size.
    const auto current = [](const std::shared_ptr<const CatalogueSearch::FoldedTitles> &titles, const auto &list) {
        return titles && titles->list() == list.constData() && titles->size() == list.size();
    };
    QFuture<void> folding;
    if (!current(out.folded[0], source.channels)) {
        // Channels fold on a helper thread while movies and series fold here; if no folding was
        // started, waitForFinished on the empty future returns at once.
        folding = QtConcurrent::run([&out, &source] {
            out.folded[0] =
                std::make_shared<const CatalogueSearch::FoldedTitles>(CatalogueSearch::FoldedTitles::of(source.channels));
        });
    }
    if (!current(out.folded[1], source.movies))
        out.folded[1] =
            std::make_shared<const CatalogueSearch::FoldedTitles>(CatalogueSearch::FoldedTitles::of(source.movies));
    if (!current(out.folded[2], source.series))
        out.folded[2] =
            std::make_shared<const CatalogueSearch::FoldedTitles>(CatalogueSearch::FoldedTitles::of(source.series));
    folding.waitForFinished();
    // previous is only given when start judged the search narrower; the words are checked again
    // here against previousWords.
    const bool narrower = previous && CatalogueSearch::narrows(out.words, previousWords);
    const std::vector<int> *channelsWithin = narrower ? &previous->channels : nullptr;
    const std::vector<int> *moviesWithin = narrower ? &previous->movies : nullptr;
    const std::vector<int> *seriesWithin = narrower ? &previous->series : nullptr;
    // Two threads share the work: the helper takes the end of the channels, this one the rest of
    // them with the films and series, so that each reads about half the titles.
    const int channelCount = int(channelsWithin ? channelsWithin->size() : size_t(source.channels.size()));
    const int contentCount = int(moviesWithin ? moviesWithin->size() : size_t(source.movies.size())) +
                             int(seriesWithin ? seriesWithin->size() : size_t(source.series.size()));
    CatalogueSearch::Matches found;
    // With 1000 channels and 400 films and series, split is 300: this thread reads 300 channels
    // plus 400 contents, and the helper reads the other 700 channels. With more contents than
    // channels, split is 0 and the helper takes every channel.
    const int split = std::clamp((channelCount - contentCount) / 2, 0, channelCount);
    QFuture<std::vector<int>> channelTail = QtConcurrent::run([&] {
        return CatalogueSearch::matchChannels(source.channels, *out.folded[0], out.words, source.scope.channels,
                                              channelsWithin, split);
    });
    std::vector<int> channels = CatalogueSearch::matchChannels(source.channels, *out.folded[0], out.words,
                                                               source.scope.channels, channelsWithin, 0, split);
    found.movies =
        CatalogueSearch::matchContents(source.movies, *out.folded[1], out.words, source.scope.movies, moviesWithin);
    found.series =
        CatalogueSearch::matchContents(source.series, *out.folded[2], out.words, source.scope.series, seriesWithin);

    out.programmes = programmes.result();
    // The channel with the typed number first, then those found by title.
    std::vector<int> tail = channelTail.result();
    // Head before tail keeps the title matches in list order.
    channels.insert(channels.end(), tail.begin(), tail.end());
    // The number test reads the raw text, not the words: typing "101" puts the channel numbered
    // 101 first, then title matches not already listed.
    found.channels = CatalogueSearch::channelsNumbered(source.channels, text, source.scope.channels, channelsWithin);
    if (found.channels.empty()) {
        found.channels = std::move(channels);
    } else {
        for (int position : channels) {
            if (std::find(found.channels.cbegin(), found.channels.cend(), position) == found.channels.cend())
                found.channels.push_back(position);
        }
    }
    out.matches = std::make_shared<const CatalogueSearch::Matches>(std::move(found));
    return out;
}

QList<ProgrammeHit> SearchScreenState::findProgrammes(const Source &source, const QString &text,
                                                     const QStringList &words)
{
    QList<ProgrammeHit> out;
    // Counts the letters of the folded words: "a b" reaches 2 and searches the guide, "a" does
    // not.
    const qsizetype letters = std::accumulate(words.cbegin(), words.cend(), qsizetype(0),
                                              [](qsizetype sum, const QString &word) { return sum + word.size(); });
    if (!source.guidePath.isEmpty() && letters >= 2) {
        // A connection of its own, on the thread the search runs on (a few milliseconds).
        const Xmltv::Store store(source.guidePath);
        const Xmltv::Store::Found found =
            store.searchAround(source.guideKey, text, source.now, source.now - GuideActions::accountArchiveDays * day, programmeLimit);
        const QList<Xmltv::FoundProgramme> &coming = found.coming;
        const QList<Xmltv::FoundProgramme> &past = found.past;
        // The guide's channel ids to the playlist's channels: one look through the list.
        QHash<QString, ChannelPtr> channelOf;
        for (const Xmltv::FoundProgramme &found : coming)
            channelOf.insert(found.channel, nullptr);
        for (const Xmltv::FoundProgramme &found : past)
            channelOf.insert(found.channel, nullptr);
        qsizetype left = channelOf.size();
        for (const ChannelPtr &channel : source.channels) {
            if (left == 0)
                break;
            if (!source.scope.channels.isEmpty() && source.scope.channels.contains(channel->categoryId()))
                continue;
            const auto wanted = channelOf.find(channel->epgChannelId());
            if (wanted != channelOf.end() && !*wanted) {
                *wanted = channel;
                --left;
            }
        }
        for (const Xmltv::FoundProgramme &found : coming) {
            // Ids with no matching channel stay null and their programmes are skipped.
            if (const ChannelPtr channel = channelOf.value(found.channel))
                out.append({channel, found.start, found.stop, found.title,
                                       found.start <= source.now ? int(OnAir) : int(Later)});
        }
        // The latest past ones first, those the channel's archive still holds.
        for (const Xmltv::FoundProgramme &found : past) {
            const ChannelPtr channel = channelOf.value(found.channel);
            // A past programme is kept only when inArchive accepts its channel and start time
            // against now.
            if (GuideActions::inArchive(channel, found.start, source.now))
                out.append({channel, found.start, found.stop, found.title, int(Archived)});
        }
    }
    return out;
}

void SearchScreenState::finished(const Outcome &outcome)
{
    m_words = outcome.words;
    // An empty result becomes an empty Matches, so groupSize and data can always read through the
    // pointer.
    m_matches = outcome.matches ? outcome.matches : std::make_shared<const CatalogueSearch::Matches>();
    m_programmes = outcome.programmes;
    if (outcome.words.isEmpty())
        m_shown = Source{};
    // Every new result starts with its groups collapsed.
    std::fill(std::begin(m_opened), std::end(m_opened), false);
    rebuildRows();
    if (m_searching) {
        m_searching = false;
        emit searchingChanged();
    }
    emit resultsChanged();
    emit shown(m_text);
}

// Empty groups are left out; each shown group gets a header, up to firstRows items unless opened,
// and a More row when cut. The first item row becomes current (row 1 whenever there are results),
// or -1 when none.
void SearchScreenState::rebuildRows()
{
    std::vector<SearchResultsModel::Row> rows;
    int firstItem = -1;
    for (int group = 0; group < GroupCount; ++group) {
        const int size = groupSize(group);
        if (size == 0)
            continue;
        rows.push_back({HeaderRow, group, 0});
        const int shown = m_opened[group] ? size : std::min(size, int(firstRows));
        for (int i = 0; i < shown; ++i) {
            if (firstItem < 0)
                firstItem = int(rows.size());
            rows.push_back({ItemRow, group, i});
        }
        if (shown < size)
            rows.push_back({MoreRow, group, 0});
    }
    m_results.setRows(std::move(rows));
    setCurrentRow(firstItem);
}

void SearchScreenState::setCurrentRow(int row)
{
    // Anything outside the rows becomes -1, meaning no current row.
    if (row < -1 || row >= m_results.rowCount())
        row = -1;
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged();
}

bool SearchScreenState::keyPressed(int key)
{
    const int count = m_results.rowCount();
    // Moves to the next row that is not a header in that direction; if there is none, the current
    // row stays.
    const auto step = [&](int by) {
        for (int row = m_currentRow + by; row >= 0 && row < count; row += by) {
            if (m_results.m_rows[size_t(row)].kind != HeaderRow) {
                setCurrentRow(row);
                return;
            }
        }
    };
    switch (key) {
    case Qt::Key_Down:
        step(1);
        return true;
    case Qt::Key_Up:
        step(-1);
        return true;
    case Qt::Key_PageDown:
        // A page is eight steps, each stopping at the ends like a single arrow.
        for (int i = 0; i < 8; ++i)
            step(1);
        return true;
    case Qt::Key_PageUp:
        for (int i = 0; i < 8; ++i)
            step(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activate(m_currentRow);
        return true;
    default:
        return false;
    }
}

void SearchScreenState::activate(int row)
{
    if (row < 0 || row >= m_results.rowCount())
        return;
    // Copied because rebuildRows replaces the rows it would point into.
    const SearchResultsModel::Row picked = m_results.m_rows[size_t(row)];
    setCurrentRow(row);
    if (picked.kind == MoreRow) {
        // The rest of the group, the keyboard on its first new row.
        m_opened[picked.group] = true;
        rebuildRows();
        // The More row's index now holds the first newly shown item of its group.
        setCurrentRow(row);
        return;
    }
    if (picked.kind != ItemRow)
        return;
    switch (picked.group) {
    case Channels: {
        const QString id = m_shown.channels.at(m_matches->channels[size_t(picked.position)])->id();
        emit playChannel(id);
        if (m_registry)
            GuideActions::playLive(*m_registry, id);
        return;
    }
    case Movies:
    case Series: {
        // The signal goes out even when no shell is registered to open the detail screen.
        emit openContent(picked.group, picked.position);
        if (!m_registry || !m_registry->isRegistered<QmlAppShell>())
            return;
        const bool movie = picked.group == Movies;
        const ContentPtr item = movie ? m_shown.movies.at(m_matches->movies[size_t(picked.position)])
                                      : m_shown.series.at(m_matches->series[size_t(picked.position)]);
        m_registry->get<QmlAppShell>().open(
            QmlAppShell::Detail,
            {{u"kind"_s, contentsTypeName(movie ? ContentsType::movie : ContentsType::series)},
             {u"item"_s, QVariant::fromValue(item)}},
            std::function<void()>());
        return;
    }
    default:
        openProgramme(m_programmes.at(picked.position));
        return;
    }
}

void SearchScreenState::openProgramme(const ProgrammeHit &hit)
{
    switch (hit.kind) {
    case OnAir:
        emit playChannel(hit.channel->id());
        if (m_registry)
            GuideActions::playLive(*m_registry, hit.channel->id());
        return;
    case Archived:
        if (m_registry)
            GuideActions::playCatchUp(*m_registry, hit.channel, hit.start, hit.stop, hit.title);
        return;
    default:
        if (m_registry)
            GuideActions::toggleReminder(*m_registry, hit.channel, hit.start, hit.stop, hit.title);
        return;
    }
}

QString SearchScreenState::detailOf(int group, int position) const
{
    switch (group) {
    case Channels: {
        const ChannelPtr &channel = m_shown.channels.at(m_matches->channels[size_t(position)]);
        return channel->tvArchived ? u"Live channel \u00b7 catch-up"_s : u"Live channel"_s;
    }
    case Movies: {
        const QString rating = m_shown.movies.at(m_matches->movies[size_t(position)])->rating();
        // An empty rating or "0" counts as none.
        return rating.isEmpty() || rating == u"0"_s ? u"Movie"_s : u"Movie \u00b7 \u2605 "_s + rating;
    }
    case Series:
        return u"Series"_s;
    default:
        break;
    }
    // Positions outside the programmes give an empty detail.
    if (position < 0 || position >= m_programmes.size())
        return {};
    const ProgrammeHit &hit = m_programmes.at(position);
    // A programme starting today shows its start and stop times; any other day shows the weekday,
    // date and start time.
    const QString when = QDateTime::fromSecsSinceEpoch(hit.start).date() == QDate::currentDate()
                             ? timeText(hit.start) + u" \u2013 "_s + timeText(hit.stop)
                             : QDateTime::fromSecsSinceEpoch(hit.start).toString(u"ddd d MMM, HH:mm"_s);
    const QString kind = hit.kind == OnAir ? u"On air"_s : hit.kind == Archived ? u"Catch-up"_s : u"Later"_s;
    return kind + u" \u00b7 "_s + when + u" \u00b7 "_s + hit.channel->numberedTitle();
}
