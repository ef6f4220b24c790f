/*
 * Tests the catalogue's list models: channel and movie rows filtered by category, search, archive
 * and lock and ordered five ways; category rows hidden, narrowed for catch-up and counted through
 * CategoryCounts; and the season, episode and programme lists. A ContentNotice or EpisodsNotice
 * passed to follow decides how a model updates: marked rows become single dataChanged signals,
 * while replaced lists reset each model once. Most tests fill a ContentState by hand through
 * Catalogue. The rest load an M3U playlist from FakeXtreamServer into ContentBloc and check that
 * CatalogueLists, the parental lock and the QML PlayerSearchState follow it.
 */
#include "app/app_bootstrap.h"
#include "blocs/content/category_counts.h"
#include "blocs/content/content_bloc.h"
#include "blocs/content/content_state.h"
#include "blocs/episods/episods_state.h"
#include "lists/catalogue_lists.h"
#include "lists/category_list_model.h"
#include "lists/channel_list_model.h"
#include "lists/content_list_model.h"
#include "lists/program_list_model.h"
#include "lists/series_list_models.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "support/fake_xtream_server.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>

#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Rating and added time stay text here; the models read them as numbers when ordering.
ContentPtr movie(const QString &id, const QString &category, const QString &title, const QString &rating = {},
                 const QString &added = {})
{
    return makeRecord<ContentModel>(
        {.id = id, .categoryId = category, .title = title, .rating = rating, .added = added});
}

// The archive flag is set on the built record; catch-up counts and the archived-only filter read
// it.
ChannelPtr channel(const QString &id, const QString &category, const QString &title, bool archived = false)
{
    ChannelPtr record = makeRecord<ChannelModel>({.id = id, .title = title, .categoryId = category});
    record->tvArchived = archived;
    return record;
}

// The ids of the rows, in row order.
template <typename Model> QStringList ids(const Model &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.idAt(row);
    return out;
}

// A small catalogue: marks set on some records.
struct Catalogue
{
    ContentState state;

    Catalogue()
    {
        // "all", "favorites" and "continue-watching" select by marks; "7" and "8" are the
        // categories the movies name.
        state.movieCategories = {{u"all"_s, u"All"_s},
                                 {u"favorites"_s, u"Favorites"_s},
                                 {u"continue-watching"_s, u"Continue"_s},
                                 {u"7"_s, u"Drama"_s},
                                 {u"8"_s, u"Adult XXX"_s}};
        // With the marks below: favourites are m1 and m3 (liked), recent is m2 (watched),
        // continue-watching is m4 (progress 0.4).
        state.movies = {movie(u"m1"_s, u"7"_s, u"BBC Story"_s, u"9.5"_s, u"1700000100"_s),
                        movie(u"m2"_s, u"7"_s, u"alpha"_s, u"10"_s, u"99"_s),
                        movie(u"m3"_s, u"8"_s, u"Zulu bbc"_s, u""_s, u"100"_s),
                        movie(u"m4"_s, u"8"_s, u"beta"_s, u"x"_s, u"1700000000"_s),
                        movie(u"m5"_s, u"7"_s, u"Gamma"_s, u"7.25"_s, u"5"_s)};
        state.movies[0]->liked = true;
        state.movies[2]->liked = true;
        state.movies[1]->watched = true;
        state.movies[3]->progress = 0.4;
        // Series categories 3 and 4 appear in no category list; only the series records use them.
        state.series = {movie(u"s1"_s, u"3"_s, u"Show One"_s), movie(u"s2"_s, u"3"_s, u"Show Two"_s),
                        movie(u"s3"_s, u"4"_s, u"Other"_s)};
        state.channelCategories = {{u"all"_s, u"All"_s},       {u"favorites"_s, u"Favorites"_s},
                                   {u"recent"_s, u"Recent"_s}, {u"live1"_s, u"News"_s},
                                   {u"live2"_s, u"Sport"_s},   {u"live3"_s, u"Music"_s}};
        // c1 and c3 are archived; c1 and c2 liked below; c4 watched, which is what "recent"
        // selects.
        state.channels = {
            channel(u"c1"_s, u"live1"_s, u"BBC One"_s, true), channel(u"c2"_s, u"live1"_s, u"CNN"_s),
            channel(u"c3"_s, u"live2"_s, u"bbc Sport"_s, true), channel(u"c4"_s, u"live3"_s, u"MTV"_s)};
        state.channels[1]->liked = true;
        state.channels[0]->liked = true;
        state.channels[3]->watched = true;
    }

    // The notice of a load: every list is new.
    static ContentNotice loaded()
    {
        ContentNotice notice;
        notice.replaced = 63;
        return notice;
    }
};

// Live "News" and "Adult Night", movies "XXX Films" and "Drama".
const char *const adultCatalogue =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-name=\"News One\" group-title=\"News\",x\nhttp://127.0.0.1/live/u/p/1.ts\n"
    "#EXTINF:-1 tvg-name=\"Night One\" group-title=\"Adult Night\",x\nhttp://127.0.0.1/live/u/p/2.ts\n"
    "#EXTINF:-1 tvg-name=\"Night Two\" group-title=\"Adult Night\",x\nhttp://127.0.0.1/live/u/p/3.ts\n"
    "#EXTINF:-1 tvg-name=\"Film\" group-title=\"XXX Films\",x\nhttp://127.0.0.1/movie/u/p/4.mp4\n"
    "#EXTINF:-1 tvg-name=\"Film Two\" group-title=\"Drama\",x\nhttp://127.0.0.1/movie/u/p/5.mp4\n";

} // namespace

class ListModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void channelFilters_data();
    void channelFilters();
    void contentFiltersAndOrders_data();
    void contentFiltersAndOrders();
    void categoriesHideAndCount_data();
    void categoriesHideAndCount();
    void markUpdatesOneRow();
    void reloadResetsOnce();
    void countsFollowMarks();
    void episodesOfOneSeason();
    void programsOfADay();
    void listsFollowTheContentHolder();
    void lockedCategoriesLeaveEveryList_data();
    void lockedCategoriesLeaveEveryList();
    void adultItemsShowOnceThePinWasEntered();
    void playerSearchAppliesTheBrowsersFilter();
};

void ListModelsTest::channelFilters_data()
{
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("archivedOnly");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("all") << "all"
                         << "" << false << QStringList{"c1", "c2", "c3", "c4"};
    // Search ignores case: "bBc" finds c1 and c3.
    QTest::addRow("bbc in all, any case") << "all"
                                          << "bBc" << false << QStringList{"c1", "c3"};
    QTest::addRow("bbc in favorites") << "favorites"
                                      << "BBC" << false << QStringList{"c1"};
    QTest::addRow("favorites") << "favorites"
                               << "" << false << QStringList{"c1", "c2"};
    // Recent lists watched channels: only c4.
    QTest::addRow("recent") << "recent"
                            << "" << false << QStringList{"c4"};
    QTest::addRow("category") << "live1"
                              << "" << false << QStringList{"c1", "c2"};
    QTest::addRow("search within category") << "live1"
                                            << "cnn" << false << QStringList{"c2"};
    // An id matching no category gives no rows rather than all.
    QTest::addRow("unknown category") << "nope"
                                      << "" << false << QStringList{};
    QTest::addRow("archived in all") << "all"
                                     << "" << true << QStringList{"c1", "c3"};
    QTest::addRow("archived in category") << "live2"
                                          << "" << true << QStringList{"c3"};
    // An empty category id applies no category test, so the archive filter alone gives c1 and c3.
    QTest::addRow("archived, no category test") << ""
                                                << "" << true << QStringList{"c1", "c3"};
}

void ListModelsTest::channelFilters()
{
    QFETCH(QString, categoryId);
    QFETCH(QString, search);
    QFETCH(bool, archivedOnly);
    QFETCH(QStringList, expected);

    Catalogue catalogue;
    ChannelListModel model;
    // Attached before the setters, so each row change they make is checked as well.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setChannels(catalogue.state.channels);
    model.setCategoryId(categoryId);
    model.setSearchText(search);
    model.setArchivedOnly(archivedOnly);
    QCOMPARE(ids(model), expected);
    if (!expected.isEmpty()) {
        const QModelIndex first = model.index(0);
        QCOMPARE(model.data(first, ChannelListModel::IdRole).toString(), expected.first());
        // rowOfId agrees with the row order: the last expected id sits at the last row.
        QCOMPARE(model.rowOfId(expected.last()), expected.size() - 1);
    }
}

void ListModelsTest::contentFiltersAndOrders_data()
{
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<QString>("search");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");

    // Order 0 keeps the order of delivery.
    QTest::addRow("all as delivered") << "all"
                                      << "" << 0 << QStringList{"m1", "m2", "m3", "m4", "m5"};
    // Added is an integer: 5 < 99 < 100, where text order would put "100" before "5".
    QTest::addRow("added ascending") << "all"
                                     << "" << 1 << QStringList{"m5", "m2", "m3", "m4", "m1"};
    // m2's lower-case "alpha" comes first, before titles starting with capitals, so case is
    // ignored.
    QTest::addRow("a-z by lower-case title") << "all"
                                             << "" << 2 << QStringList{"m2", "m1", "m4", "m5", "m3"};
    QTest::addRow("z-a") << "all"
                         << "" << 3 << QStringList{"m3", "m5", "m4", "m1", "m2"};
    // Rating is a number: 10 > 9.5, where text order would put "9.5" first; "" and "x" count as 0.
    QTest::addRow("rating descending") << "all"
                                       << "" << 4 << QStringList{"m2", "m1", "m5", "m3", "m4"};
    QTest::addRow("favorites") << "favorites"
                               << "" << 0 << QStringList{"m1", "m3"};
    // Recent is m2, the only watched movie.
    QTest::addRow("recent") << "recent"
                            << "" << 0 << QStringList{"m2"};
    // m4 alone has progress.
    QTest::addRow("continue-watching movies") << "continue-watching"
                                              << "" << 0 << QStringList{"m4"};
    QTest::addRow("category") << "7"
                              << "" << 0 << QStringList{"m1", "m2", "m5"};
    QTest::addRow("search in all") << "all"
                                   << "BBC" << 0 << QStringList{"m1", "m3"};
    // Favourites m1 and m3 both match; z-a on their titles puts m3 first.
    QTest::addRow("search in favorites, sorted") << "favorites"
                                                 << "bbc" << 3 << QStringList{"m3", "m1"};
    // The only title with "zulu" is in category 8, so category 7 shows nothing.
    QTest::addRow("search finds nothing") << "7"
                                          << "zulu" << 2 << QStringList{};
}

void ListModelsTest::contentFiltersAndOrders()
{
    QFETCH(QString, categoryId);
    QFETCH(QString, search);
    QFETCH(int, order);
    QFETCH(QStringList, expected);

    Catalogue catalogue;
    ContentListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setContents(ContentsType::movie, catalogue.state.movies);
    // Made after setContents, so only the filter setters' resets are counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setCategoryId(categoryId);
    model.setSearchText(search);
    model.setOrder(order);
    QCOMPARE(ids(model), expected);
    // Each change of category, search or order is one reset; an unchanged value none.
    const int changes = int(categoryId != u"all") + int(!search.isEmpty()) + int(order != 0);
    // For "search in favorites, sorted", category, search and order 3 each differ from the
    // defaults: three resets.
    QCOMPARE(resets.size(), changes);
    // Setting the same order again resets nothing.
    model.setOrder(order);
    QCOMPARE(resets.size(), changes);
}

void ListModelsTest::categoriesHideAndCount_data()
{
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<bool>("catchUp");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<bool>("archivedWatched");

    // Counts per row: all 4, favorites 2 (c1, c2), recent 1 (c4), live1 2, live2 1, live3 1.
    QTest::addRow("all shown") << QStringList{} << false
                               << QStringList{"all", "favorites", "recent", "live1", "live2", "live3"}
                               << QList<int>{4, 2, 1, 2, 1, 1} << false;
    QTest::addRow("hidden left out") << QStringList{"live2", "recent"} << false
                                     << QStringList{"all", "favorites", "live1", "live3"}
                                     << QList<int>{4, 2, 2, 1} << false;
    // Catch-up keeps "all" and the categories with an archived channel; "favorites" never.
    QTest::addRow("catch-up") << QStringList{} << true << QStringList{"all", "live1", "live2"}
                              << QList<int>{2, 1, 1} << false;
    // Hiding live1 removes its row, yet "all" still counts 2, both archived channels.
    QTest::addRow("catch-up, hidden")
        << QStringList{"live1"} << true << QStringList{"all", "live2"} << QList<int>{2, 1} << false;
    // A watched archived channel does not bring "recent" into catch-up.
    QTest::addRow("catch-up, an archived channel watched")
        << QStringList{} << true << QStringList{"all", "live1", "live2"} << QList<int>{2, 1, 1} << true;
}

void ListModelsTest::categoriesHideAndCount()
{
    QFETCH(QStringList, hidden);
    QFETCH(bool, catchUp);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, counts);
    QFETCH(bool, archivedWatched);

    TestRegistry registry;
    Catalogue catalogue;
    // When set, c1 is archived and watched, so it would fall in "recent" if that row were kept.
    catalogue.state.channels[0]->watched = archivedWatched;
    CategoryCounts categoryCounts(registry.get<StorageRepository>());
    // The loaded notice makes the counts read every list of the state.
    categoryCounts.follow(catalogue.state, Catalogue::loaded());
    CategoryListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setCounts(&categoryCounts);
    model.setCategories(ContentsType::channel, catalogue.state.channelCategories);
    model.setHiddenIds(hidden);
    model.setCatchUp(catchUp);
    QCOMPARE(ids(model), expected);
    QList<int> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.data(model.index(row), CategoryListModel::CountRole).toInt();
    QCOMPARE(shown, counts);
}

void ListModelsTest::markUpdatesOneRow()
{
    Catalogue catalogue;
    ContentListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setContents(ContentsType::movie, catalogue.state.movies);
    model.setCategoryId(u"favorites"_s); // rows: m1, m3
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // m3 (position 2) is unliked in place: its row changes, the filtered list stays until a refresh.
    catalogue.state.movies[2]->liked = false;
    ContentNotice notice;
    notice.markedType = ContentsType::movie;
    // markedRows are positions in the state's movie list: position 2 is m3, which sits at row 1 of
    // the filtered model.
    notice.markedRows = {2};
    model.follow(catalogue.state, notice);
    QCOMPARE(resets.size(), 0);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), 1);
    // The change covers row 1 alone.
    QCOMPARE(changes.at(0).at(1).value<QModelIndex>().row(), 1);
    QVERIFY(changes.at(0).at(2).value<QList<int>>().contains(ContentListModel::LikedRole));
    // The row stays, now answering not liked.
    QCOMPARE(model.data(model.index(1), ContentListModel::LikedRole).toBool(), false);

    // A mark on a record the filter leaves out, or on another kind's list, changes no row.
    notice.markedRows = {1};
    model.follow(catalogue.state, notice);
    notice.markedType = ContentsType::series;
    notice.markedRows = {0};
    model.follow(catalogue.state, notice);
    QCOMPARE(changes.size(), 1);

    // Clearing the history changes every row's marks at once.
    ContentNotice cleared;
    // One dataChanged covers all rows: the count goes from 1 to 2, and no reset happens.
    cleared.allMarksChanged = true;
    model.follow(catalogue.state, cleared);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(resets.size(), 0);

    // Refreshing applies the filter again, and m3, no longer liked, leaves.
    model.refresh();
    QCOMPARE(ids(model), QStringList{"m1"});
}

void ListModelsTest::reloadResetsOnce()
{
    Catalogue catalogue;
    ChannelListModel channels;
    ContentListModel series;
    QAbstractItemModelTester channelTester(&channels, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester seriesTester(&series, QAbstractItemModelTester::FailureReportingMode::QtTest);
    channels.setChannels(catalogue.state.channels);
    series.setContents(ContentsType::series, catalogue.state.series);
    // Filter on live1, which holds c1 and c2 before the reload.
    channels.setCategoryId(u"live1"_s);
    QSignalSpy channelResets(&channels, &QAbstractItemModel::modelReset);
    QSignalSpy seriesResets(&series, &QAbstractItemModel::modelReset);
    QSignalSpy counted(&channels, &ChannelListModel::countChanged);

    // New channels (another playlist): one reset; the series list was not replaced.
    ContentState next = catalogue.state;
    next.channels = {channel(u"n1"_s, u"live1"_s, u"New"_s)};
    ContentNotice notice;
    notice.replaced = ContentNotice::Channels;
    channels.follow(next, notice);
    // The series model gets the same notice; its list is not among those replaced.
    series.follow(next, notice);
    QCOMPARE(channelResets.size(), 1);
    QCOMPARE(seriesResets.size(), 0);
    QCOMPARE(ids(channels), QStringList{"n1"});
    // The row count went from 2 to 1, announced once.
    QCOMPARE(counted.size(), 1);
    QCOMPARE(channels.rowCount(), 1);
}

void ListModelsTest::countsFollowMarks()
{
    TestRegistry registry;
    // openBoxes returns the storage of playlist p1; the episode positions are saved in it.
    StorageRepository &storage = registry.openBoxes(u"p1"_s);
    storage.saveStringData(u"continue-watch-episods"_s, u"s1:e1-0.50,s1:e2-0.10,s3:e9-0.20,s9:e1-0.30"_s);
    Catalogue catalogue;
    CategoryCounts counts(storage);
    counts.follow(catalogue.state, Catalogue::loaded());

    // Movie counts from the marks: all 5, favourites m1 and m3, recent m2, continue-watching m4,
    // category 7 m1, m2 and m5; an unknown category counts 0.
    QCOMPARE(counts.count(u"all"_s, ContentsType::movie), 5);
    QCOMPARE(counts.count(u"favorites"_s, ContentsType::movie), 2);
    QCOMPARE(counts.count(u"recent"_s, ContentsType::movie), 1);
    QCOMPARE(counts.count(u"continue-watching"_s, ContentsType::movie), 1);
    QCOMPARE(counts.count(u"7"_s, ContentsType::movie), 3);
    QCOMPARE(counts.count(u"99"_s, ContentsType::movie), 0);
    // A series with several stored episodes counts once; a stored series not in the list not at all.
    QCOMPARE(counts.count(u"continue-watching"_s, ContentsType::series), 2);
    // The third argument counts archived channels only: all gives c1 and c3, favourites c1 (c2 is
    // not archived), live2 c3.
    QCOMPARE(counts.count(u"all"_s, ContentsType::channel, true), 2);
    QCOMPARE(counts.count(u"favorites"_s, ContentsType::channel, true), 1);
    QCOMPARE(counts.count(u"live2"_s, ContentsType::channel, true), 1);
    // A left-out category's items leave the pseudo-categories; its own count stays.
    QCOMPARE(counts.count(u"all"_s, ContentsType::movie, false, {u"7"_s}), 2);
    QCOMPARE(counts.count(u"7"_s, ContentsType::movie, false, {u"7"_s}), 3);
    // With live2 left out of the archived channels, only c1 remains.
    QCOMPARE(counts.count(u"all"_s, ContentsType::channel, true, {u"live2"_s}), 1);
    // No catalogue list holds episodes or programmes, so both count 0.
    QCOMPARE(counts.count(u"all"_s, ContentsType::episod), 0);
    QCOMPARE(counts.count(u"all"_s, ContentsType::program), 0);

    // A like moves only the pseudo-categories' numbers.
    QSignalSpy changed(&counts, &CategoryCounts::countsChanged);
    // Liking m5, in category 7, raises favourites from 2 to 3; category 7 stays 3.
    catalogue.state.movies[4]->liked = true;
    ContentNotice notice;
    notice.markedType = ContentsType::movie;
    notice.markedRows = {4};
    counts.follow(catalogue.state, notice);
    QCOMPARE(counts.count(u"favorites"_s, ContentsType::movie), 3);
    QCOMPARE(counts.count(u"7"_s, ContentsType::movie), 3);
    QCOMPARE(changed.size(), 1);
    // The signal names the kind whose counts moved.
    QCOMPARE(changed.at(0).at(0).value<ContentsType>(), ContentsType::movie);

    // Liking c3, which is archived: archived favourites become 2 (c1, c3), all favourites 3 (c1,
    // c2, c3).
    catalogue.state.channels[2]->liked = true;
    notice.markedType = ContentsType::channel;
    notice.markedRows = {2};
    counts.follow(catalogue.state, notice);
    QCOMPARE(counts.count(u"favorites"_s, ContentsType::channel, true), 2);
    QCOMPARE(counts.count(u"favorites"_s, ContentsType::channel), 3);

    // A new episode position adds its series.
    storage.saveStringData(u"continue-watch-episods"_s, u"s1:e1-0.50,s2:e4-0.10"_s);
    EpisodsNotice episodNotice;
    episodNotice.markedRows = {0};
    // The state passed is empty; the count still comes out 2, from the stored positions.
    counts.followEpisods(EpisodsState{}, episodNotice);
    QCOMPARE(counts.count(u"continue-watching"_s, ContentsType::series), 2);

    // Cleared history: every mark is counted again from the records.
    for (const ContentPtr &m : catalogue.state.movies)
        m->liked = false;
    ContentNotice cleared;
    cleared.allMarksChanged = true;
    counts.follow(catalogue.state, cleared);
    QCOMPARE(counts.count(u"favorites"_s, ContentsType::movie), 0);
}

void ListModelsTest::episodesOfOneSeason()
{
    auto episod = [](const QString &id, const QString &season) {
        return makeRecord<EpisodModel>({.id = id, .title = u"Episode "_s + id, .season = season});
    };
    EpisodsState state;
    // Seasons are chosen by number: "1" and "2".
    state.seasons = {SeasonModel{u"Season 1"_s, {}, u"1"_s}, SeasonModel{u"Season 2"_s, {}, u"2"_s}};
    state.episods = {episod(u"e1"_s, u"1"_s), episod(u"e2"_s, u"2"_s), episod(u"e3"_s, u"2"_s)};
    SeasonListModel seasons;
    EpisodeListModel episods;
    QAbstractItemModelTester seasonTester(&seasons, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester episodTester(&episods, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both lists replaced, as when a series is loaded.
    EpisodsNotice loaded{.seasonsReplaced = true, .episodsReplaced = true};
    seasons.follow(state, loaded);
    episods.follow(state, loaded);
    QCOMPARE(seasons.rowCount(), 2);
    QCOMPARE(episods.rowCount(), 0); // no season chosen yet

    // seasonAt(1) is Season 2, so e2 and e3 remain, e2 first.
    episods.setSeason(seasons.seasonAt(1).number);
    QCOMPARE(episods.rowCount(), 2);
    QCOMPARE(episods.episodAt(0)->id(), u"e2"_s);

    QSignalSpy changes(&episods, &QAbstractItemModel::dataChanged);
    // e3 is at position 2 of the state and at row 1 of the season's list; only that row changes.
    state.episods[2]->progress = 0.5;
    episods.follow(state, EpisodsNotice{.markedRows = {2}});
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(episods.data(episods.index(1), EpisodeListModel::ProgressRole).toDouble(), 0.5);
}

void ListModelsTest::programsOfADay()
{
    // Three programmes on two local days; the one on air belongs to every day.
    const QDateTime midnight(QDate(2026, 12, 16), QTime(0, 0));
    const qint64 day1 = midnight.toSecsSinceEpoch();
    auto program = [](const QString &id, qint64 start, qint64 stop) {
        // Start and stop are epoch seconds in decimal text.
        return ProgramModel{id, QString::fromLatin1(id.toUtf8().toBase64()), QString::number(start),
                            QString::number(stop), true};
    };
    ProgramListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    qint64 now = day1 + 86400 + 3600; // on the second day, as "b" starts
    model.setClock([&] { return now; });
    // a runs 01:00 to 02:00 on day one; b 01:00 to 02:00 on day two; c 02:00 to 02:30 on day two.
    model.setPrograms({program(u"a"_s, day1 + 3600, day1 + 7200),
                       program(u"b"_s, day1 + 86400 + 3600, day1 + 86400 + 7200),
                       program(u"c"_s, day1 + 86400 + 7200, day1 + 86400 + 9000)});
    // With no day chosen, every programme is listed.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(1), ProgramListModel::TitleRole).toString(), u"b"_s);
    // A programme that starts exactly now is on air.
    QVERIFY(model.data(model.index(1), ProgramListModel::OnAirRole).toBool());
    // a ended the day before.
    QVERIFY(!model.data(model.index(0), ProgramListModel::OnAirRole).toBool());

    // Day one lists a, and b because it is on air.
    model.setDay(midnight.date().toString(u"yyyy-MM-dd"_s));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.programAt(0).id, u"a"_s);
    QCOMPARE(model.programAt(1).id, u"b"_s);
    // Day two lists b and c.
    model.setDay(midnight.date().addDays(1).toString(u"yyyy-MM-dd"_s));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.programAt(1).id, u"c"_s);
}

void ListModelsTest::listsFollowTheContentHolder()
{
    FakeXtreamServer server;
    // Three live channels: two in News, one in Sport.
    server.setM3u("#EXTM3U\n"
                  "#EXTINF:-1 tvg-name=\"News One\" group-title=\"News\",x\nhttp://127.0.0.1/live/u/p/1.ts\n"
                  "#EXTINF:-1 tvg-name=\"News Two\" group-title=\"News\",x\nhttp://127.0.0.1/live/u/p/2.ts\n"
                  "#EXTINF:-1 tvg-name=\"Sport\" group-title=\"Sport\",x\nhttp://127.0.0.1/live/u/p/3.ts\n");
    server.start();
    TestRegistry registry(server.serviceBaseUrl());
    StorageRepository &storage = registry.openBoxes(u"p1"_s);
    ContentBloc &bloc = registry.get<ContentBloc>();
    const QString m3uUrl = server.baseUrl() + u"/get.php?username=u&password=p"_s;
    // Loading is asynchronous; QTRY polls for up to 15 s until the state is LOADED.
    bloc.loadContents(m3uUrl);
    QTRY_VERIFY_WITH_TIMEOUT(bloc.state().status == ContentProcessStatus::LOADED, 15000);

    // Hidden categories are read when the lists are made.
    const QString sportId = bloc.state().channels.at(2)->categoryId();
    storage.saveStringData(u"locked-channels"_s, sportId);
    CatalogueLists lists(registry.registry(), ContentsType::channel);
    ChannelListModel &channels = *lists.channels();
    CategoryListModel &categories = *lists.categories();
    QAbstractItemModelTester channelTester(&channels, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester categoryTester(&categories,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The Sport channel is still among the three channel rows; only its category row is gone.
    QCOMPARE(channels.rowCount(), 3);
    QCOMPARE(categories.rowOfId(sportId), -1);
    // A playlist's channel categories: "recent", "favorites", then its groups.
    const int newsRow = categories.rowOfId(bloc.state().channels.at(0)->categoryId());
    const int favoritesRow = categories.rowOfId(u"favorites"_s);
    QVERIFY(newsRow >= 0 && favoritesRow >= 0);
    // recent, favorites and News: Sport is left out.
    QCOMPARE(categories.rowCount(), 3);
    // News counts its two channels; nothing is liked yet.
    QCOMPARE(categories.data(categories.index(newsRow), CategoryListModel::CountRole).toInt(), 2);
    QCOMPARE(categories.data(categories.index(favoritesRow), CategoryListModel::CountRole).toInt(), 0);

    // A like through the holder: one row of the channels, the favourites count, no reset.
    QSignalSpy channelResets(&channels, &QAbstractItemModel::modelReset);
    QSignalSpy channelChanges(&channels, &QAbstractItemModel::dataChanged);
    QSignalSpy categoryResets(&categories, &QAbstractItemModel::modelReset);
    // The like goes through the bloc, not through the model.
    bloc.liked(ContentsType::channel, bloc.state().channels.at(1)->id(), true);
    // The change reaches the model asynchronously, so it is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(channelChanges.size(), 1, 15000);
    // Row 1 is the second channel, the one liked.
    QCOMPARE(channelChanges.at(0).at(0).value<QModelIndex>().row(), 1);
    QVERIFY(channels.data(channels.index(1), ChannelListModel::LikedRole).toBool());
    QCOMPARE(channelResets.size(), 0);
    QCOMPARE(categoryResets.size(), 0);
    QCOMPARE(categories.data(categories.index(favoritesRow), CategoryListModel::CountRole).toInt(), 1);

    // A reload: each publication that replaces lists is one reset per model, whatever the number
    // of lists it replaces.
    QSignalSpy states(&bloc, &ContentBloc::stateChanged);
    bloc.loadContents(m3uUrl);
    // Waits for LOADED after exactly two state publications.
    QTRY_VERIFY_WITH_TIMEOUT(bloc.state().status == ContentProcessStatus::LOADED && states.size() == 2,
                             15000);
    QCOMPARE(channelResets.size(), 2); // emptied while loading, then the new lists
    QCOMPARE(categoryResets.size(), 2);
    QCOMPARE(channels.rowCount(), 3);
    // The like on the second channel still shows after the reload.
    QVERIFY(channels.data(channels.index(1), ChannelListModel::LikedRole).toBool());
}

void ListModelsTest::lockedCategoriesLeaveEveryList_data()
{
    QTest::addColumn<bool>("channels");
    QTest::addColumn<QString>("categoryId");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    // Movies of category 8 and channels of live2 locked.
    QTest::addRow("movies, all") << false << "all"
                                 << "" << QStringList{"m1", "m2", "m5"};
    QTest::addRow("movies, favorites") << false << "favorites"
                                       << "" << QStringList{"m1"};
    QTest::addRow("movies, continue-watching") << false << "continue-watching"
                                               << "" << QStringList{};
    QTest::addRow("movies, search in all") << false << "all"
                                           << "bbc" << QStringList{"m1"};
    QTest::addRow("movies, the locked category") << false << "8"
                                                 << "" << QStringList{};
    QTest::addRow("movies, another category") << false << "7"
                                              << "" << QStringList{"m1", "m2", "m5"};
    // Locking live2 removes c3.
    QTest::addRow("channels, all") << true << "all"
                                   << "" << QStringList{"c1", "c2", "c4"};
    QTest::addRow("channels, search in all") << true << "all"
                                             << "bbc" << QStringList{"c1"};
    QTest::addRow("channels, no category test") << true << ""
                                                << "" << QStringList{"c1", "c2", "c4"};
}

void ListModelsTest::lockedCategoriesLeaveEveryList()
{
    QFETCH(bool, channels);
    QFETCH(QString, categoryId);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);

    Catalogue catalogue;
    ChannelListModel channelModel;
    ContentListModel movieModel;
    // Both models are filled below, and model names the one this row tests.
    CatalogueListModel &model = channels ? static_cast<CatalogueListModel &>(channelModel) : movieModel;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    channelModel.setChannels(catalogue.state.channels);
    movieModel.setContents(ContentsType::movie, catalogue.state.movies);
    model.setCategoryId(categoryId);
    model.setSearchText(search);
    // Made after the filters are set, so only the lock's reset is counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Setting the lock resets the model once.
    model.setLockedCategories({channels ? u"live2"_s : u"8"_s});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(ids(model), expected);
    // Open again: the rows of the same filter without the lock.
    model.setLockedCategories({});
    QStringList unlocked;
    for (int row = 0; row < model.rowCount(); ++row)
        unlocked << model.idAt(row);
    for (const QString &id : expected)
        QVERIFY(unlocked.contains(id));
}

void ListModelsTest::adultItemsShowOnceThePinWasEntered()
{
    FakeXtreamServer server;
    // Three channels and two movies; while locked, one of each is expected.
    server.setM3u(adultCatalogue);
    server.start();
    TestRegistry registry(server.serviceBaseUrl());
    registry.openBoxes(u"p1"_s);
    ContentBloc &bloc = registry.get<ContentBloc>();
    bloc.loadContents(server.baseUrl() + u"/get.php?username=u&password=p"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bloc.state().status == ContentProcessStatus::LOADED, 15000);
    const ChannelList &loaded = bloc.state().channels;
    QCOMPARE(loaded.size(), 3);
    // Every channel is liked, so favourites would hold all three without the lock.
    for (const ChannelPtr &channel : loaded)
        bloc.liked(ContentsType::channel, channel->id(), true);
    // Likes apply asynchronously; wait until every record shows one.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(loaded.cbegin(), loaded.cend(), [](const ChannelPtr &c) { return c->liked; }), 15000);

    CatalogueLists live(registry.registry(), ContentsType::channel);
    CatalogueLists movies(registry.registry(), ContentsType::movie);
    ChannelListModel &channels = *live.channels();
    QAbstractItemModelTester tester(&channels, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Locked: "all", "favorites" and a search show none of the adult category's items; the
    // category itself stays listed, behind the PIN prompt.
    QCOMPARE(ids(channels), QStringList{loaded.at(0)->id()});
    channels.setCategoryId(u"favorites"_s);
    QCOMPARE(ids(channels), QStringList{loaded.at(0)->id()});
    channels.setSearchText(u"night"_s);
    // Search "night" matches only the locked channels, so nothing shows.
    QCOMPARE(channels.rowCount(), 0);
    QVERIFY(live.categories()->rowOfId(loaded.at(1)->categoryId()) >= 0);
    // One of the two movies is kept out while locked.
    QCOMPARE(movies.contents()->rowCount(), 1);

    // A wrong PIN opens nothing; the right one opens every list for the session.
    ParentalLock &lock = registry.get<ParentalLock>();
    // With the two arguments different, the answer is Wrong and the lists stay as they were.
    QCOMPARE(lock.tryPin(u"0000"_s, u"7391"_s), ParentalLock::Answer::Wrong);
    QCOMPARE(channels.rowCount(), 0);
    // Made after the wrong try, so only the acceptance's reset is counted.
    QSignalSpy resets(&channels, &QAbstractItemModel::modelReset);
    QCOMPARE(lock.tryPin(u"7391"_s, u"7391"_s), ParentalLock::Answer::Accepted);
    QCOMPARE(resets.size(), 1);
    // The search "night" is still set: both Night channels now show.
    QCOMPARE(channels.rowCount(), 2);
    channels.setSearchText(QString());
    QCOMPARE(channels.rowCount(), 3);
    // The movie list of the other CatalogueLists opens as well.
    QCOMPARE(movies.contents()->rowCount(), 2);
    // Lists made later in the session show everything from the start.
    CatalogueLists later(registry.registry(), ContentsType::channel);
    QCOMPARE(later.channels()->rowCount(), 3);
}

void ListModelsTest::playerSearchAppliesTheBrowsersFilter()
{
    FakeXtreamServer server;
    server.setM3u(adultCatalogue);
    server.start();
    TestRegistry registry(server.serviceBaseUrl());
    StorageRepository &storage = registry.openBoxes(u"p1"_s);
    ContentBloc &bloc = registry.get<ContentBloc>();
    bloc.loadContents(server.baseUrl() + u"/get.php?username=u&password=p"_s);
    QTRY_VERIFY_WITH_TIMEOUT(bloc.state().status == ContentProcessStatus::LOADED, 15000);
    QCOMPARE(bloc.state().channels.size(), 3);
    QCOMPARE(bloc.state().movies.size(), 2);
    // A bootstrap on the same registry; prepareEngine readies the engine for the import the inline
    // QML uses.
    AppBootstrap bootstrap(registry.registry());
    QQmlEngine engine;
    AppBootstrap::prepareEngine(engine);
    // Builds a PlayerSearchState of the given kind from inline QML; on failure the error is logged
    // and a null pointer returned, which the QVERIFY below catches.
    const auto make = [&engine](const char *kind) {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QevPlayer\nPlayerSearchState { kind: \"") + kind + "\" }",
                          QUrl());
        QObject *made = component.create();
        if (!made)
            qWarning() << component.errorString();
        // The caller owns what component.create returns; the unique_ptr deletes it.
        return std::unique_ptr<QObject>(made);
    };
    const auto count = [](const std::unique_ptr<QObject> &search) {
        // count is read as a QML property, by name.
        return search->property("count").toInt();
    };

    // Locked: only the items a browser's "all" shows.
    const std::unique_ptr<QObject> channels = make("channel");
    const std::unique_ptr<QObject> movies = make("movie");
    QVERIFY(channels && movies);
    // Locked: News One among the channels and one movie.
    QCOMPARE(count(channels), 1);
    QCOMPARE(count(movies), 1);
    channels->setProperty("searchText", u"night"_s);
    QCOMPARE(count(channels), 0);

    // A hidden category's items stay out, the PIN or not.
    const QString newsId = bloc.state().channels.at(0)->categoryId();
    // Hides News; after the PIN, the channel search shows only the two Night channels.
    storage.saveLockedCategories(ContentsType::channel, {newsId});
    QCOMPARE(registry.get<ParentalLock>().tryPin(u"7391"_s, u"7391"_s), ParentalLock::Answer::Accepted);
    channels->setProperty("searchText", QString());
    QCOMPARE(count(channels), 2);
    // getContentData is invoked by name through the meta-object system before the movie count is
    // read.
    QMetaObject::invokeMethod(movies.get(), "getContentData");
    QCOMPARE(count(movies), 2);
}

QTEST_MAIN(ListModelsTest)
#include "tst_list_models.moc"
