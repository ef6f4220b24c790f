// The TV guide grid's state over a small stored guide: key moves across programmes, channels,
// pages and days; what Enter does by programme kind; reminders and scheduled recordings kept in
// the playlist's box and marked on their programmes.
#include "guide/guide_grid_state.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/reminder_book.h"
#include "support/guide_fixture.h"
#include "support/test_registry.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Seconds: every programme time and expected view offset below is built from these and from
// GuideGridState::halfHour.
constexpr qint64 hour = 3600;
constexpr qint64 day = 24 * hour;

// Builds a channel in category "1", the category Guide selects, so every channel made here gets a
// row; the archive flag, which decides whether a past programme counts as catch-up, is set on the
// record after it is made.
ChannelPtr channel(const QString &id, const QString &title, const QString &epgId, bool archived)
{
    ChannelPtr record =
        makeRecord<ChannelModel>({.id = id, .title = title, .categoryId = u"1"_s, .epgChannelId = epgId});
    record->tvArchived = archived;
    return record;
}

// Four channels over a guide around `base` (a half hour), the clock ten minutes after it:
//   Alpha (guide id one.tv, archived): "One k" every hour from two days before to two after;
//   Two (no guide id, found by its name): "Two k" every half hour from two hours before;
//   Three: nothing in the guide;
//   Four (four.tv, no archive): "Four -1" from three hours before, "Four 0" on air.
struct Guide
{
    // Provides the repositories the grid reads, among them the reminder book, the recording
    // schedule and the storage repository the tests query.
    TestRegistry env;
    // Declared before store: members are built in declaration order, and store's initializer takes
    // its file path from dir.
    QTemporaryDir dir;
    Xmltv::Store store{dir.filePath(u"guide.sqlite"_s)};
    // The half hour at or before the clock given to the constructor; expected times in the tests
    // are counted from it.
    qint64 base{0};
    // Read by the reminder book, the recording schedule and the grid through lambdas that capture
    // this, so assigning it moves all three clocks at once.
    qint64 now{0};
    // Row order is record order: Alpha row 0, Two row 1, Three row 2, Four row 3. Two has no guide
    // id, and Three, though archived, has no programmes.
    ChannelList records{channel(u"c1"_s, u"Alpha"_s, u"one.tv"_s, true), channel(u"c2"_s, u"Two"_s, {}, false),
                        channel(u"c3"_s, u"Three"_s, {}, true), channel(u"c4"_s, u"Four"_s, u"four.tv"_s, false)};
    ChannelListModel channels;
    // Made at the end of the constructor, once the book's and the schedule's clocks are set.
    std::unique_ptr<GuideGridState> grid;

    // The clock ten minutes after the half hour of `real` (the real clock's by default).
    explicit Guide(qint64 real = QDateTime::currentSecsSinceEpoch())
    {
        // Opens the boxes of playlist "p1", the id the guide is stored under below and whose box
        // keeps reminders and recordings.
        env.openBoxes(u"p1"_s);
        // Rounds down to a half hour of the epoch: a clock at 10:40:15 UTC gives base 10:30:00
        // UTC, and with the 600 seconds added next, now is 10:40:00.
        base = real - real % GuideGridState::halfHour;
        now = base + 600;
        QList<GuideFixture::Programme> programmes;
        // Alpha's guide: 97 hour-long programmes "One -48" to "One 48", from base - 48 h to base +
        // 49 h, so "One 0" holds now and "One 24" starts exactly a day later.
        for (int k = -48; k <= 48; ++k)
            programmes << GuideFixture::Programme{"one.tv", base + k * hour, base + (k + 1) * hour,
                                                  "One " + QByteArray::number(k)};
        // Two's guide: half-hour programmes from base - 2 h to base + 4.5 h; "Two 0" runs from
        // base to base + 30 min and holds now.
        for (int k = -4; k <= 8; ++k)
            programmes << GuideFixture::Programme{"two.tv", base + k * 1800, base + (k + 1) * 1800,
                                                  "Two " + QByteArray::number(k)};
        // "Four -1" ends where "Four 0" begins, an hour before base; "Four 0" runs to base + 2 h
        // and so is on air.
        programmes << GuideFixture::Programme{"four.tv", base - 3 * hour, base - hour, "Four -1"}
                   << GuideFixture::Programme{"four.tv", base - hour, base + 2 * hour, "Four 0"};
        // Stored under "p1"; the display name "Two" of two.tv is what the Two channel, having no
        // guide id, is matched by, while Alpha's title differs from "One HD" and is matched by its
        // guide id.
        const bool stored = GuideFixture::store(
            store, u"p1"_s,
            GuideFixture::document({{"one.tv", "One HD"}, {"two.tv", "Two"}, {"four.tv", "Four"}}, programmes));
        // The store call sits outside Q_ASSERT, so it still runs in builds where the assertion
        // compiles to nothing.
        Q_ASSERT(stored);
        channels.setChannels(records);
        // Category "1" holds all four channels, giving the grid four rows.
        channels.setCategoryId(u"1"_s);

        env.get<ReminderBook>().setClock([this] { return now; });
        env.get<RecordingSchedule>().setClock([this] { return now; });
        grid = std::make_unique<GuideGridState>(env.registry());
        grid->setClock([this] { return now; });
        // The id of "p1" is looked up each time the lambda runs, not once here.
        grid->setGuideSource([this] { return GuideGridState::Guide{&store, store.guideId(u"p1"_s)}; });
    }
};

// "R,R,D": Right, Right, Down. CL/CR: with Control; PU/PD: pages; H: Home; Rec: the R key.
void press(GuideGridState &grid, const QString &keys)
{
    // Each name maps to a Qt key and a modifier mask; only CL and CR carry Control.
    static const QHash<QString, std::pair<int, int>> map{
        {u"L"_s, {Qt::Key_Left, 0}},
        {u"R"_s, {Qt::Key_Right, 0}},
        {u"U"_s, {Qt::Key_Up, 0}},
        {u"D"_s, {Qt::Key_Down, 0}},
        {u"PU"_s, {Qt::Key_PageUp, 0}},
        {u"PD"_s, {Qt::Key_PageDown, 0}},
        {u"H"_s, {Qt::Key_Home, 0}},
        {u"CL"_s, {Qt::Key_Left, int(Qt::ControlModifier)}},
        {u"CR"_s, {Qt::Key_Right, int(Qt::ControlModifier)}},
        {u"E"_s, {Qt::Key_Return, 0}},
        {u"Rec"_s, {Qt::Key_R, 0}},
    };
    // SkipEmptyParts makes an empty string press nothing, as the "opened" rows need.
    for (const QString &key : keys.split(u',', Qt::SkipEmptyParts)) {
        // A name missing from the table stops debug builds here instead of sending an unknown key.
        Q_ASSERT(map.contains(key));
        // Every key must be taken: keyPressed returning false fails the test, and QVERIFY then
        // returns from press, so later keys are not sent.
        QVERIFY(grid.keyPressed(map.value(key).first, map.value(key).second));
    }
}

} // namespace

class GuideGridStateTest : public QObject
{
    Q_OBJECT
private slots:
    void opensAtTheChannelOnAir();
    void keyMoves_data();
    void keyMoves();
    void enterByKind_data();
    void enterByKind();
    void remindersAreKeptAndShown();
    void recordByKind_data();
    void recordByKind();
    void escapeCloses();
    void followsAGuideStoredAnew();
    void localDaysAndHalfHours_data();
    void localDaysAndHalfHours();
};

void GuideGridStateTest::opensAtTheChannelOnAir()
{
    Guide guide;
    GuideGridState &grid = *guide.grid;
    // Attached before open, so the changes open makes to the rows are checked as well.
    QAbstractItemModelTester tester(grid.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.open(&guide.channels, u"c4"_s);
    QVERIFY(grid.isOpen());
    QCOMPARE(grid.rows()->rowCount(), 4);
    // Focus row 3 is Four, the channel passed to open; its programme holding now gives the title
    // and the kind.
    QCOMPARE(grid.focusRow(), 3);
    QCOMPARE(grid.focusTitle(), u"Four 0"_s);
    QCOMPARE(grid.focusKind(), int(GuideGridState::OnAir));
    // The view begins half an hour before the half hour holding now: base - 30 min.
    QCOMPARE(grid.viewStart(), guide.base - GuideGridState::halfHour);
    // The span starts at the earliest stored start, "One -48" at base - 48 h.
    QCOMPARE(grid.guideSpan()->first, guide.base - 48 * hour);

    // A row's programmes: only those reaching into the span shown, with their kinds; the
    // channel found by name has its own; the one without any has none.
    const QVariantList alpha = grid.rows()->data(grid.rows()->index(0, 0), GuideRowsModel::ProgrammesRole).toList();
    QStringList titles;
    for (const QVariant &block : alpha)
        titles << block.toMap().value(u"title"_s).toString();
    QCOMPARE(titles, (QStringList{u"One -1"_s, u"One 0"_s, u"One 1"_s, u"One 2"_s}));
    // A past programme on an archived channel such as Alpha is Archived; "One 0" holds now, "One
    // 1" is still to come.
    QCOMPARE(alpha.at(0).toMap().value(u"kind"_s).toInt(), int(GuideGridState::Archived));
    QCOMPARE(alpha.at(1).toMap().value(u"kind"_s).toInt(), int(GuideGridState::OnAir));
    QCOMPARE(alpha.at(2).toMap().value(u"kind"_s).toInt(), int(GuideGridState::Coming));
    QCOMPARE(grid.blockList(1).size(), 8); // Two -2 … Two 5
    // Three has nothing in the guide, so its row draws no blocks.
    QVERIFY(grid.blockList(2).isEmpty());
    QCOMPARE(grid.rows()->data(grid.rows()->index(1, 0), ChannelListModel::TitleRole).toString(), u"Two"_s);
}

void GuideGridStateTest::keyMoves_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("viewFromBase");
    // View start relative to base right after open; rows that do not scroll expect this value.
    const qint64 opened = -GuideGridState::halfHour;
    QTest::addRow("opened") << "" << 0 << "One 0" << opened;
    QTest::addRow("next programme, in view") << "R" << 0 << "One 1" << opened;
    // "One 2" starts at base + 2 h; focusing it moves the view so it begins at that start.
    QTest::addRow("next past the right edge scrolls") << "R,R" << 0 << "One 2" << 2 * hour;
    QTest::addRow("previous, partly in view") << "L" << 0 << "One -1" << opened;
    // "One -2" ends at base - 1 h, wholly before the view's start, so the view moves back to its
    // start, base - 2 h.
    QTest::addRow("previous out of view scrolls") << "L,L" << 0 << "One -2" << -2 * hour;
    // Down picks the programme on Two holding the focused time: now lies in "Two 0", base to base
    // + 30 min.
    QTest::addRow("down keeps the time") << "D" << 1 << "Two 0" << opened;
    // From "One 1", starting at base + 1 h, down lands on "Two 2", which starts at that same time.
    QTest::addRow("down from a later programme") << "R,D" << 1 << "Two 2" << opened;
    QTest::addRow("a channel with no programmes") << "D,D" << 2 << "" << opened;
    // Passing the empty row keeps the time, so Four's programme holding now is focused.
    QTest::addRow("past it, the same time") << "D,D,D" << 3 << "Four 0" << opened;
    // With no programme to move to, Left moves the view back one half hour, to base - 1 h.
    QTest::addRow("left on an empty row moves time") << "D,D,L" << 2 << "" << opened - GuideGridState::halfHour;
    QTest::addRow("up at the top stays") << "U" << 0 << "One 0" << opened;
    // "One 24" starts exactly a day after "One 0", and the view moves by the same day.
    QTest::addRow("a day forward") << "CR" << 0 << "One 24" << opened + day;
    // The third Control+Left would go before the guide's first programme, so view and focus stop
    // two days back, at "One -48".
    QTest::addRow("days back, not before the guide") << "CL,CL,CL" << 0 << "One -48" << opened - 2 * day;
    // With only four rows, one page down reaches the last row, Four.
    QTest::addRow("a page down stops at the last") << "PD" << 3 << "Four 0" << opened;
    QTest::addRow("and a page up") << "PD,PU" << 0 << "One 0" << opened;
    // Home returns focus and view to the programme on air after moves in time and a day forward.
    QTest::addRow("home comes back to now") << "R,R,R,CR,H" << 0 << "One 0" << opened;
}

void GuideGridStateTest::keyMoves()
{
    QFETCH(QString, keys);
    QFETCH(int, row);
    QFETCH(QString, title);
    QFETCH(qint64, viewFromBase);
    Guide guide;
    GuideGridState &grid = *guide.grid;
    grid.open(&guide.channels, u"c1"_s);
    press(grid, keys);
    QCOMPARE(grid.focusRow(), row);
    QCOMPARE(grid.focusTitle(), title);
    // Compared relative to base, so the real clock's value does not matter.
    QCOMPARE(grid.viewStart() - guide.base, viewFromBase);
    // The focused programme is among those the row draws.
    if (!title.isEmpty()) {
        const QVariantList blocks = grid.blockList(row);
        QVERIFY(std::any_of(blocks.cbegin(), blocks.cend(), [&](const QVariant &block) {
            // Blocks carry their start as a double, and focusStartValue is compared against that
            // same number.
            return block.toMap().value(u"start"_s).toDouble() == grid.focusStartValue();
        }));
    }
}

void GuideGridStateTest::enterByKind_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("played");
    QTest::addColumn<QString>("catchUp");
    QTest::addColumn<QString>("toast");
    // Only the on-air row emits playRequested, carrying the channel id.
    QTest::addRow("on air plays the channel") << "E" << "c1" << "" << "";
    // Alpha is archived, so its past programme goes to the catch-up callback.
    QTest::addRow("past with archive plays catch-up") << "L,E" << "" << "One -1" << "";
    // Four has no archive; Left from "Four 0" focuses "Four -1", which ended before now, so only a
    // toast follows.
    QTest::addRow("past without archive") << "D,D,D,L,E" << "" << "" << "No catch-up for this programme";
    QTest::addRow("to come sets a reminder") << "R,E" << "" << "" << "Reminder set: One 1";
    // A second Enter on the same programme toggles the reminder off.
    QTest::addRow("twice clears it") << "R,E,E" << "" << "" << "Reminder removed";
    // Three has no programme, so Enter does nothing and shows no toast.
    QTest::addRow("no information does nothing") << "D,D,E" << "" << "" << "";
}

void GuideGridStateTest::enterByKind()
{
    QFETCH(QString, keys);
    QFETCH(QString, played);
    QFETCH(QString, catchUp);
    QFETCH(QString, toast);
    Guide guide;
    GuideGridState &grid = *guide.grid;
    QStringList caughtUp;
    // Records each catch-up request as channel id, colon, programme title, e.g. "c1:One -1".
    grid.setCatchUp([&](const ChannelPtr &channel, const Xmltv::Store::Block &block) {
        caughtUp << channel->id() + u':' + block.title;
    });
    QSignalSpy plays(&grid, &GuideGridState::playRequested);
    grid.open(&guide.channels, u"c1"_s);
    press(grid, keys);
    QCOMPARE(plays.count(), played.isEmpty() ? 0 : 1);
    if (!played.isEmpty())
        QCOMPARE(plays.first().first().toString(), played);
    QCOMPARE(caughtUp, catchUp.isEmpty() ? QStringList() : QStringList{u"c1:"_s + catchUp});
    // The toasts the registry's shell gathered, in the order they were shown.
    const QStringList toasts = guide.env.shell().toasts;
    if (toast.isEmpty())
        QVERIFY2(toasts.isEmpty(), qPrintable(toasts.join(u" | "_s)));
    else
        QVERIFY2(!toasts.isEmpty() && toasts.last().startsWith(toast), qPrintable(toasts.join(u" | "_s)));
    // The grid stays open on the programme whatever Enter did.
    QVERIFY(grid.isOpen());
}

void GuideGridStateTest::remindersAreKeptAndShown()
{
    Guide guide;
    GuideGridState &grid = *guide.grid;
    grid.open(&guide.channels, u"c1"_s);
    // Made after open, so only the changes the reminder causes are counted.
    QSignalSpy rowsChanged(grid.rows(), &QAbstractItemModel::dataChanged);
    // A click on a programme to come does what Enter does.
    const qint64 start = guide.base + 2 * 1800; // Two 2
    // Row 1 is Two; the click names a block by row and start, here base + 1 h.
    grid.clickBlock(1, double(start));
    QCOMPARE(grid.focusRow(), 1);
    QCOMPARE(grid.focusTitle(), u"Two 2"_s);
    ReminderBook &book = guide.env.get<ReminderBook>();
    // Reminders are keyed by channel id and programme start.
    QVERIFY(book.has(u"c2"_s, start));
    // The row changes are announced, so a view can draw the mark.
    QVERIFY(!rowsChanged.isEmpty());
    // Finds the block of a row with the given start and reads its reminded flag; a start with no
    // block counts as not reminded.
    const auto remindedOf = [&](int row, qint64 at) {
        for (const QVariant &block : grid.blockList(row)) {
            const QVariantMap map = block.toMap();
            if (qint64(map.value(u"start"_s).toDouble()) == at)
                return map.value(u"reminded"_s).toBool();
        }
        return false;
    };
    QVERIFY(remindedOf(1, start));
    // "Two 3", the next half hour, carries no mark.
    QVERIFY(!remindedOf(1, start + 1800));
    // Kept in the playlist's box, with what the notice needs.
    const QString stored = guide.env.get<StorageRepository>().getStringData(u"reminders"_s);
    QVERIFY2(stored.contains(u"\"Two 2\""_s) && stored.contains(u"\"c2\""_s), qPrintable(stored));

    // A click on the same programme clears it.
    grid.clickBlock(1, double(start));
    QVERIFY(!book.has(u"c2"_s, start));
    QVERIFY(!remindedOf(1, start));
}

void GuideGridStateTest::recordByKind_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("scheduled");
    // Suffix of the scheduling toasts; the take-off and refusal toasts do not carry it.
    const QString onlyWhileRunning = u" (the app records only while it runs)"_s;
    QTest::addRow("on air") << "Rec" << "Recording scheduled: One 0" + onlyWhileRunning << "One 0" << true;
    QTest::addRow("to come") << "R,Rec" << "Recording scheduled: One 1" + onlyWhileRunning << "One 1" << true;
    QTest::addRow("twice takes it off")
        << "R,Rec,Rec" << "Recording no longer scheduled: One 1" << "One 1" << false;
    // Refused though Alpha has an archive: only on-air and coming programmes can be scheduled.
    QTest::addRow("past is refused") << "L,Rec" << "Only a programme on air or to come can be recorded" << "One -1"
                                     << false;
    QTest::addRow("no information does nothing") << "D,D,Rec" << "" << "" << false;
}

// R on the focused programme schedules its recording (kept in the box, marked on its block) or
// takes it off; Enter keeps its own meaning.
void GuideGridStateTest::recordByKind()
{
    QFETCH(QString, keys);
    QFETCH(QString, toast);
    QFETCH(QString, title);
    QFETCH(bool, scheduled);
    Guide guide;
    GuideGridState &grid = *guide.grid;
    grid.open(&guide.channels, u"c1"_s);
    // Made after open, so a play request from any of the pressed keys would show.
    QSignalSpy plays(&grid, &GuideGridState::playRequested);
    press(grid, keys);
    QCOMPARE(plays.count(), 0);
    const QStringList toasts = guide.env.shell().toasts;
    // The last toast must match exactly; with no toast the empty QString matches the empty
    // expectation of the Three row.
    QCOMPARE(toasts.isEmpty() ? QString() : toasts.last(), toast);
    // The Three row has no programme, so there is nothing scheduled or marked to look at.
    if (title.isEmpty())
        return;
    QCOMPARE(grid.focusTitle(), title);
    const qint64 start = grid.focusStart();
    const RecordingSchedule &schedule = guide.env.get<RecordingSchedule>();
    QCOMPARE(schedule.has(u"c1"_s, start), scheduled);
    bool marked = false;
    // Scans all of Alpha's blocks: the focused one carries the mark exactly when it is scheduled,
    // and after the scan marked tells whether any block carries it.
    for (const QVariant &block : grid.blockList(0)) {
        const QVariantMap map = block.toMap();
        marked = marked || map.value(u"recorded"_s).toBool();
        if (qint64(map.value(u"start"_s).toDouble()) == start)
            QCOMPARE(map.value(u"recorded"_s).toBool(), scheduled);
    }
    QCOMPARE(marked, scheduled);
    const QString stored =
        guide.env.get<StorageRepository>().getStringData(QString::fromLatin1(RecordingSchedule::storageKey));
    // The stored text holds the quoted title only while the recording stays scheduled.
    QCOMPARE(stored.contains(u'"' + title + u'"'), scheduled);
    if (scheduled) {
        // The entry keeps the channel's title at the end of its name and the programme's end: each
        // One programme lasts an hour.
        QVERIFY(schedule.entries().first().channelName.endsWith(u"Alpha"_s));
        QCOMPARE(schedule.entries().first().stop, start + hour);
    }
}

void GuideGridStateTest::escapeCloses()
{
    Guide guide;
    GuideGridState &grid = *guide.grid;
    grid.open(&guide.channels, u"c1"_s);
    // Made after open, so the one emission counted is the close.
    QSignalSpy opened(&grid, &GuideGridState::openChanged);
    QVERIFY(grid.keyPressed(Qt::Key_Escape));
    QVERIFY(!grid.isOpen());
    QCOMPARE(opened.count(), 1);
    // Closed, it takes no keys and draws nothing.
    QVERIFY(!grid.keyPressed(Qt::Key_Down));
    QVERIFY(grid.blockList(0).isEmpty());
}

// A guide stored again while the grid is open is shown from the next tick of its clock.
void GuideGridStateTest::followsAGuideStoredAnew()
{
    Guide guide;
    GuideGridState &grid = *guide.grid;
    // Opened on Four, whose "Four 0" is on air before the guide is stored again.
    grid.open(&guide.channels, u"c4"_s);
    QCOMPARE(grid.focusTitle(), u"Four 0"_s);
    // The new document for "p1" holds only one.tv with a single programme, "Anew".
    QVERIFY(GuideFixture::store(
        guide.store, u"p1"_s,
        GuideFixture::document(
            {{"one.tv", "One HD"}},
            {GuideFixture::Programme{"one.tv", guide.base - hour, guide.base + hour, "Anew"}})));
    grid.tick();
    const QVariantList alpha =
        grid.rows()->data(grid.rows()->index(0, 0), GuideRowsModel::ProgrammesRole).toList();
    // Alpha's row now holds only the new programme; the hourly ones are gone.
    QCOMPARE(alpha.size(), 1);
    QCOMPARE(alpha.at(0).toMap().value(u"title"_s).toString(), u"Anew"_s);
    // four.tv is absent from the new guide, so Four's row draws nothing.
    QVERIFY(grid.blockList(3).isEmpty());
}

// Days step in the local calendar, half-hour marks sit on the local clock's half hours, and the
// header names the day of the present when the grid opens.
void GuideGridStateTest::localDaysAndHalfHours_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("localNow");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("localView");
    QTest::addColumn<QString>("shownDay");
    // Local midnight: the view starts at 23:30 the day before, yet the day shown is the day of
    // now.
    QTest::addRow("ten past midnight") << "Europe/London"_ba << "2026-12-18 00:10" << ""
                                       << "2026-12-17 23:30" << "2026-12-18";
    QTest::addRow("home ten past midnight") << "Europe/London"_ba << "2026-12-18 00:10" << "CR,H"
                                            << "2026-12-17 23:30" << "2026-12-18";
    // At +5:45, 10:20 local is 04:35 UTC, so base is 04:30 UTC, 10:15 local; the expected view
    // 09:30 is the local half hour 10:00 less 30 min, not base less 30 min.
    QTest::addRow("a zone at +5:45") << "Asia/Kathmandu"_ba << "2026-12-18 10:20" << ""
                                     << "2026-12-18 09:30" << "2026-12-18";
    // At +13:45 the local half hour holding 13:50 is 13:30, so the view starts at 13:00.
    QTest::addRow("a zone at +13:45") << "Pacific/Chatham"_ba << "2026-12-18 13:50" << ""
                                      << "2026-12-18 13:00" << "2026-12-18";
    // The local day of the spring change lasts 23 hours: 19:30 plus 86400 seconds would show
    // 20:30, while the expected view keeps 19:30.
    QTest::addRow("a day on over the spring change") << "Europe/Berlin"_ba << "2026-03-28 20:10" << "CR"
                                                     << "2026-03-29 19:30" << "2026-03-29";
    // The day of the autumn change lasts 25 hours: stepping back 86400 seconds from 19:30 would
    // land on 20:30 the day before; the view stays at 19:30.
    QTest::addRow("a day back over the autumn change") << "Europe/Berlin"_ba << "2026-10-25 20:10" << "CL"
                                                       << "2026-10-24 19:30" << "2026-10-24";
}

void GuideGridStateTest::localDaysAndHalfHours()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, localNow);
    QFETCH(QString, keys);
    QFETCH(QString, localView);
    QFETCH(QString, shownDay);
    // Kept so the scope guard can put the process zone back for the tests that follow.
    const QByteArray previous = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        // An empty previous value unsets TZ; tzset then makes the C library read the restored
        // zone.
        previous.isEmpty() ? qunsetenv("TZ") : qputenv("TZ", previous);
        tzset();
    });
    qputenv("TZ", zone);
    // Makes the C library reread TZ, so the local-time conversions below use the chosen zone.
    tzset();
    const QString format = u"yyyy-MM-dd HH:mm"_s;
    // Parsed as local time in the zone just set.
    const QDateTime at = QDateTime::fromString(localNow, format);
    QVERIFY(at.isValid());
    // Guide rounds this instant down to a half hour of the epoch, which in the +5:45 zone is not a
    // local half hour.
    Guide guide(at.toSecsSinceEpoch());
    // Sets the clock to the exact local time rather than base + 600 seconds; the two differ in the
    // +5:45 and +13:45 zones.
    guide.now = at.toSecsSinceEpoch();
    GuideGridState &grid = *guide.grid;
    grid.open(&guide.channels, u"c1"_s);
    press(grid, keys);
    // The view start is printed in local time, as the expected strings are.
    QCOMPARE(QDateTime::fromSecsSinceEpoch(grid.viewStart()).toString(format), localView);
    QCOMPARE(grid.shownDay().toString(Qt::ISODate), shownDay);
    // The header text is the shown day in the default locale's "dddd d MMMM" form.
    QCOMPARE(grid.dayText(), QLocale().toString(grid.shownDay(), u"dddd d MMMM"_s));
}

QTEST_MAIN(GuideGridStateTest)
#include "tst_guide_grid_state.moc"
