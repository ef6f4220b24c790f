// The one search: matching (case, accents, word order, channel numbers), what the user may see
// (hidden categories, those for adults before the PIN), a search overtaken by a newer one never
// shown, and what opening each kind of result does.
#include "blocs/content/content_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/reminder_book.h"
#include "search/search_screen_state.h"
#include "support/guide_fixture.h"
#include "support/test_registry.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

ChannelPtr channel(const QString &id, const QString &title, const QString &category, const QString &number = {},
                   const QString &epgId = {}, bool archived = false)
{
    ChannelPtr record = makeRecord<ChannelModel>(
        {.id = id, .title = title, .number = number, .categoryId = category, .epgChannelId = epgId});
    record->tvArchived = archived;
    return record;
}

ContentPtr content(const QString &id, const QString &title, const QString &category)
{
    return makeRecord<ContentModel>({.id = id, .categoryId = category, .title = title});
}

// The titles of the matches of one group, in order.
QStringList titles(const SearchScreenState &search, int group)
{
    QStringList out;
    // The match lists hold indices, not records, so each title is looked up in shownSource(), the
    // source those indices were computed against.
    const SearchScreenState::Source &source = search.shownSource();
    const CatalogueSearch::Matches &matches = search.matches();
    if (group == SearchScreenState::Channels) {
        for (int at : matches.channels)
            out << source.channels.at(at)->title();
    } else if (group == SearchScreenState::Movies) {
        for (int at : matches.movies)
            out << source.movies.at(at)->title();
    } else if (group == SearchScreenState::Series) {
        for (int at : matches.series)
            out << source.series.at(at)->title();
    } else {
        // Any group other than the three catalogue ones reads programmes(), whose ProgrammeHit
        // values carry their own title rather than an index.
        for (const ProgrammeHit &hit : search.programmes())
            out << hit.title;
    }
    return out;
}

} // namespace

// Each slot builds its own TestRegistry and SearchScreenState, so no search, source or lock state
// carries from one case to the next.
class SearchScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void narrowerSearchesKeepMatching();
    void hiddenAndLockedCategories();
    void overtakenSearchIsNeverShown();
    void rowsGroupsAndMore();
    void openingProgrammes();
};

// Each row gives the typed text and the channel and movie titles expected, in that order; an empty
// list means that group must find nothing.
void SearchScreenStateTest::matching_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("movies");
    QTest::addRow("case") << "bbc" << QStringList{u"BBC One"_s, u"bbc World News"_s} << QStringList{};
    // Accents are folded on the title side: "edition" finds "Édition".
    QTest::addRow("accents in the title") << "edition" << QStringList{u"Télé Édition"_s}
                                          << QStringList{u"L'Édition spéciale"_s};
    // Accents and capitals are folded on the typed side too, so "ÉDÍTION" finds the same two
    // titles.
    QTest::addRow("accents typed") << "ÉDÍTION" << QStringList{u"Télé Édition"_s}
                                   << QStringList{u"L'Édition spéciale"_s};
    QTest::addRow("every word, any order") << "news bbc" << QStringList{u"bbc World News"_s} << QStringList{};
    QTest::addRow("a word missing") << "news cnn" << QStringList{} << QStringList{};
    QTest::addRow("inside words") << "orld" << QStringList{u"bbc World News"_s} << QStringList{u"Worlds Apart"_s};
    // The text splits into the words "l" and "édition": "Télé Édition" matches because "l" is
    // found inside "Télé", not because the apostrophe is dropped to make "lédition".
    QTest::addRow("punctuation is no word") << "  l'édition!! " << QStringList{u"Télé Édition"_s}
                                            << QStringList{u"L'Édition spéciale"_s};
    // "Seven" has the channel number 7 and comes before "Channel 7 HD", whose number is 2 and
    // which only has 7 in its title.
    QTest::addRow("a channel's number first") << "7" << QStringList{u"Seven"_s, u"Channel 7 HD"_s} << QStringList{};
    // Only spaces and punctuation make no word, so nothing matches, yet the search still ends with
    // one shown signal.
    QTest::addRow("nothing typed") << "  ,. " << QStringList{} << QStringList{};
}

void SearchScreenStateTest::matching()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, channels);
    QFETCH(QStringList, movies);
    TestRegistry env;
    SearchScreenState search(env.registry());
    // setSource takes a function that builds the catalogue rather than a ready Source; here five
    // channels in category "n" and two movies in "f".
    search.setSource([] {
        SearchScreenState::Source source;
        source.channels = {channel(u"1"_s, u"BBC One"_s, u"n"_s, u"1"_s),
                           channel(u"2"_s, u"Channel 7 HD"_s, u"n"_s, u"2"_s),
                           channel(u"3"_s, u"bbc World News"_s, u"n"_s, u"3"_s),
                           channel(u"4"_s, u"Télé Édition"_s, u"n"_s, u"4"_s),
                           channel(u"5"_s, u"Seven"_s, u"n"_s, u"7"_s)};
        source.movies = {content(u"m1"_s, u"L'Édition spéciale"_s, u"f"_s), content(u"m2"_s, u"Worlds Apart"_s, u"f"_s)};
        return source;
    });
    // The spy is connected before setText so the first shown signal cannot be missed.
    QSignalSpy shown(&search, &SearchScreenState::shown);
    search.setText(typed);
    // A search ends asynchronously, so the results are read only after shown has fired once.
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(titles(search, SearchScreenState::Channels), channels);
    QCOMPARE(titles(search, SearchScreenState::Movies), movies);
    // Once shown has fired, searching() must already be false.
    QVERIFY(!search.searching());
}

// Typing on searches only among what matched; taking letters away searches everything again.
void SearchScreenStateTest::narrowerSearchesKeepMatching()
{
    TestRegistry env;
    SearchScreenState search(env.registry());
    ChannelList channels;
    for (int i = 0; i < 300; ++i)
        channels << channel(QString::number(i), (i % 3 ? u"Sport "_s : u"Spirit "_s) + QString::number(i), u"c"_s);
    // Only channels are given; the other positional fields stay empty and the last, a time, is 0.
    search.setSource([channels] { return SearchScreenState::Source{channels, {}, {}, {}, {}, {}, 0}; });
    QSignalSpy shown(&search, &SearchScreenState::shown);
    // "s" and "sp" match all 300, "spo" only the Sport ones; "spor 1" needs both words, leaving 91
    // Sport titles with a 1 in their number; going back to "spo", then to "spi", then to "sp" is
    // not narrower, so the counts grow back to 200, 100 and 300.
    const QList<std::pair<QString, int>> steps{{u"s"_s, 300}, {u"sp"_s, 300}, {u"spo"_s, 200}, {u"spor 1"_s, 91},
                                               {u"spo"_s, 200}, {u"spi"_s, 100}, {u"sp"_s, 300}};
    for (const auto &[text, count] : steps) {
        // Each step must add exactly one shown signal, so the count is taken before setText.
        const qsizetype before = shown.count();
        search.setText(text);
        QTRY_COMPARE(shown.count(), before + 1);
        // On failure the message names the text and the count actually found.
        QVERIFY2(int(search.matches().channels.size()) == count,
                 qPrintable(u"%1: %2"_s.arg(text).arg(search.matches().channels.size())));
    }
}

void SearchScreenStateTest::hiddenAndLockedCategories()
{
    TestRegistry env;
    // The locked list is saved in the storage of playlist "p1", which the scope reads through the
    // registry.
    StorageRepository &storage = env.openBoxes(u"p1"_s);
    storage.saveLockedCategories(ContentsType::movie, {u"hidden"_s});
    ContentState state;
    // Three movie categories: "open" is always searchable, "hidden" is the one saved as locked,
    // and "adult" is held back until the PIN is entered.
    state.movieCategories = {{u"open"_s, u"Drama"_s}, {u"hidden"_s, u"Comedy"_s}, {u"adult"_s, u"Adult XXX"_s}};
    const ContentList movies{content(u"m1"_s, u"Night Drama"_s, u"open"_s),
                             content(u"m2"_s, u"Night Comedy"_s, u"hidden"_s),
                             content(u"m3"_s, u"Night Adult"_s, u"adult"_s)};
    SearchScreenState search(env.registry());
    search.setSource([&] {
        SearchScreenState::Source source;
        source.movies = movies;
        // The scope is computed inside the source function from the registry and the category
        // list.
        source.scope = SearchScreenState::scopeOf(env.registry(), state);
        return source;
    });
    QSignalSpy shown(&search, &SearchScreenState::shown);
    search.setText(u"night"_s);
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(titles(search, SearchScreenState::Movies), QStringList{u"Night Drama"_s});
    // The PIN entered in this session: the adult one shows, searched again at once; the hidden
    // one never does.
    env.get<ParentalLock>().unlock();
    // unlock() alone starts the new search; no setText is needed for shown to reach two.
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(titles(search, SearchScreenState::Movies), (QStringList{u"Night Drama"_s, u"Night Adult"_s}));
    // relock() takes the adult result away again, with a third shown.
    env.get<ParentalLock>().relock();
    QTRY_COMPARE(shown.count(), 3);
    QCOMPARE(titles(search, SearchScreenState::Movies), QStringList{u"Night Drama"_s});
}

// A long search overtaken by a newer text: only the newer one's results are ever shown.
void SearchScreenStateTest::overtakenSearchIsNeverShown()
{
    TestRegistry env;
    SearchScreenState search(env.registry());
    ChannelList many;
    // 200000 matches for "x" make that search long enough for "zulu" to arrive while it is still
    // running.
    for (int i = 0; i < 200000; ++i)
        many << channel(QString::number(i), u"Channel x%1"_s.arg(i), u"c"_s);
    many << channel(u"zz"_s, u"Zulu Zone"_s, u"c"_s);
    search.setSource([many] { return SearchScreenState::Source{many, {}, {}, {}, {}, {}, 0}; });
    QStringList seen;
    // seen records every resultsChanged, so any results of the overtaken "x" search reaching the
    // model would show up here.
    connect(&search, &SearchScreenState::resultsChanged, this, [&] { seen << titles(search, SearchScreenState::Channels).join(u'|'); });
    QSignalSpy shown(&search, &SearchScreenState::shown);
    search.setText(u"x"_s);
    search.setText(u"zulu"_s);
    // The timeout is raised to 20 s because of the large source.
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, 20000);
    // The shown signal carries the text whose results it delivers.
    QCOMPARE(shown.first().first().toString(), u"zulu"_s);
    QCOMPARE(seen, QStringList{u"Zulu Zone"_s});
    // The short wait gives a late signal from the overtaken search time to arrive; the count must
    // still be one.
    QTest::qWait(50);
    QCOMPARE(shown.count(), 1);
    // Emptied: nothing shown, at once.
    search.setText(QString());
    // No QTRY: emptying the text clears the rows before setText returns.
    QCOMPARE(search.results()->rowCount(), 0);
}

// Groups in order with their counts; a closed group shows five rows and "more"; Up and Down
// skip the headers; "more" opens the rest; Enter on a channel plays it, on a film opens it.
void SearchScreenStateTest::rowsGroupsAndMore()
{
    TestRegistry env;
    SearchScreenState search(env.registry());
    ChannelList channels;
    for (int i = 0; i < 8; ++i)
        channels << channel(u"c%1"_s.arg(i), u"Match %1"_s.arg(i), u"c"_s);
    const ContentList movies{content(u"m1"_s, u"The Match"_s, u"f"_s)};
    search.setSource([&] { return SearchScreenState::Source{channels, movies, {}, {}, {}, {}, 0}; });
    QSignalSpy shown(&search, &SearchScreenState::shown);
    QSignalSpy played(&search, &SearchScreenState::playChannel);
    QSignalSpy opened(&search, &SearchScreenState::openContent);
    search.setText(u"match"_s);
    QTRY_COMPARE(shown.count(), 1);
    // Counts run in group order: channels, movies, series, programmes.
    QCOMPARE(search.counts(), (QList<int>{8, 1, 0, 0}));
    SearchResultsModel &rows = *search.results();
    const auto kindAt = [&](int row) { return rows.data(rows.index(row), SearchResultsModel::KindRole).toInt(); };
    // Channels header, five channels, more; movies header, one film.
    QCOMPARE(rows.rowCount(), 1 + 5 + 1 + 1 + 1);
    QCOMPARE(kindAt(0), int(SearchScreenState::HeaderRow));
    QCOMPARE(kindAt(6), int(SearchScreenState::MoreRow));
    // The selection starts on the first row that is not a header.
    QCOMPARE(search.currentRow(), 1);
    QCOMPARE(rows.data(rows.index(1), SearchResultsModel::TitleRole).toString(), u"Match 0"_s);
    // keyPressed reports Up as handled even though the row does not change.
    QVERIFY(search.keyPressed(Qt::Key_Up)); // the header is no stop
    QCOMPARE(search.currentRow(), 1);
    // From row 1, four presses reach row 5, the fifth lands on "more" at 6, and the sixth jumps
    // over header 7 to 8.
    for (int i = 0; i < 6; ++i)
        search.keyPressed(Qt::Key_Down);
    QCOMPARE(search.currentRow(), 8); // past "more" and the movies header, on the film
    search.keyPressed(Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    // openContent's first argument is the group of the opened result.
    QCOMPARE(opened.first().at(0).toInt(), int(SearchScreenState::Movies));
    // "More": every channel, the keyboard where "more" was.
    search.activate(6);
    // Expanded: header, all eight channels, movies header, film; eleven rows, with row 6 now
    // "Match 5".
    QCOMPARE(rows.rowCount(), 1 + 8 + 1 + 1);
    QCOMPARE(search.currentRow(), 6);
    QCOMPARE(rows.data(rows.index(8), SearchResultsModel::TitleRole).toString(), u"Match 7"_s);
    search.activate(8);
    QCOMPARE(played.count(), 1);
    // playChannel carries the channel's id: row 8 is "Match 7", id "c7".
    QCOMPARE(played.first().first().toString(), u"c7"_s);
}

// Programmes through the guide's index: on air plays the channel, one to come gets a reminder,
// a past one with catch-up is handed to the channel player as the selected programme.
void SearchScreenStateTest::openingProgrammes()
{
    TestRegistry env;
    env.openBoxes(u"p1"_s);
    QTemporaryDir dir;
    // The guide is a SQLite file in a temporary directory, removed when dir goes out of scope.
    const QString guidePath = dir.filePath(u"guide.sqlite"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    {
        // The block ends the Store's lifetime before the search opens the same file.
        Xmltv::Store store(guidePath);
        // Relative to now, "Evening Café" ended an hour ago on one.tv, "Café Live" is on air,
        // "Late Cafe" starts in an hour on two.tv, and "Old Cafe" is past on two.tv.
        QVERIFY(GuideFixture::store(store, u"key"_s,
                                    GuideFixture::document({{"one.tv", "One"}, {"two.tv", "Two"}},
                                                           {{"one.tv", now - 7200, now - 3600, "Evening Café"},
                                                            {"one.tv", now - 600, now + 600, "Café Live"},
                                                            {"two.tv", now + 3600, now + 7200, "Late Cafe"},
                                                            {"two.tv", now - 7200, now - 3600, "Old Cafe"}})));
    }
    // Channels are tied to the guide by epgChannelId; only c1 has tvArchived set, which is why
    // Two's past "Old Cafe" is left out.
    const ChannelList channels{channel(u"c1"_s, u"One"_s, u"c"_s, u"1"_s, u"one.tv"_s, true),
                               channel(u"c2"_s, u"Two"_s, u"c"_s, u"2"_s, u"two.tv"_s, false)};
    SearchScreenState search(env.registry());
    // The same now is passed as the Source's last field, so on air, later and past are judged
    // against the times written into the guide.
    search.setSource([&] { return SearchScreenState::Source{channels, {}, {}, {}, guidePath, u"key"_s, now}; });
    QSignalSpy shown(&search, &SearchScreenState::shown);
    QSignalSpy played(&search, &SearchScreenState::playChannel);
    // "cafe" finds both "Café" and "Cafe" titles through accent folding.
    search.setText(u"cafe"_s);
    QTRY_COMPARE(shown.count(), 1);
    // On air and to come first, then the past ones the archive holds (not Two's: no catch-up).
    QCOMPARE(titles(search, SearchScreenState::Programmes),
             (QStringList{u"Café Live"_s, u"Late Cafe"_s, u"Evening Café"_s}));
    const QList<ProgrammeHit> hits = search.programmes();
    QCOMPARE(hits.at(0).kind, int(SearchScreenState::OnAir));
    QCOMPARE(hits.at(1).kind, int(SearchScreenState::Later));
    QCOMPARE(hits.at(2).kind, int(SearchScreenState::Archived));
    QCOMPARE(hits.at(1).channel->id(), u"c2"_s);
    const int first = 1; // the programmes header is the first row: no other group matched
    // Activating an on-air programme plays its channel, c1.
    search.activate(first);
    QCOMPARE(played.count(), 1);
    QCOMPARE(played.first().first().toString(), u"c1"_s);
    // A programme still to come records a reminder under its channel id and start time, and shows
    // a toast.
    search.activate(first + 1);
    QVERIFY(env.get<ReminderBook>().has(u"c2"_s, now + 3600));
    QVERIFY(env.shell().toasts.last().startsWith(u"Reminder set: Late Cafe"_s));
    // A past programme with catch-up becomes the single selected programme in ContentBloc's state,
    // which is updated asynchronously and so is waited for.
    search.activate(first + 2);
    const ContentState &state = env.get<ContentBloc>().state();
    QTRY_VERIFY(state.programs && state.programs->size() == 1);
    QCOMPARE(state.programs->first().startTimestamp.toLongLong(), now - 7200);
    QVERIFY(state.programs->first().hasArchive);
}

QTEST_MAIN(SearchScreenStateTest)
#include "tst_search_screen_state.moc"
