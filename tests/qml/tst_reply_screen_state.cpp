/*
 * Checks the catch-up screens' state objects against a provider process that is started once for
 * the whole run. initTestCase starts the provider, builds the registry, storage and bootstrap in
 * that order, selects an Xtream Codes account and waits until ContentBloc holds loaded channels;
 * the tests that open screens read that shared content state. The static helpers keyAction,
 * moveFocus, badgeOf, weekdayName and monthDay are checked through data rows.
 * ReplyProgramScreenState instances from programState() get guides built by programme() on a clock
 * frozen at noon. The other tests watch the shell's push, pop, dialog and toast signals and close
 * what they open, and cleanup() closes dialogs and clears the locked channels between tests.
 */
#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "blocs/content/content_bloc.h"
#include "blocs/playlist/playlist_bloc.h"
#include "reply/reply_program_screen_state.h"
#include "reply/reply_screen_state.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"
#include "support/provider_process.h"
#include "support/test_registry.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

// The catch-up screens' states on the provider's Xtream Codes catalogue: the archived channels
// by category, the programme screen's keyboard map, days, badges, and playing a programme.
class ReplyScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void keyAction_data();
    void keyAction();
    void moveFocus_data();
    void moveFocus();
    void badgeOf();
    void weekdayInTheInterfaceLanguage();
    void daysOfTheGuide_data();
    void daysOfTheGuide();
    void farBackDaysScrollTodayIntoView();
    void guideOfTheProvider();
    void onAirProgrammeUnderEveryDayWithItsBadge();
    void keysWalkTheColumns();
    void programmeWithoutArchiveOnlyTells();
    void archivedProgrammeOpensTheChannelPlayerOnce();
    void archivedChannelsByCategory();
    void adultCategoryAsksForThePin();
    void channelOpensItsProgrammesOnce();

private:
    // Valid only after initTestCase has created m_bootstrap.
    QmlAppShell &shell() { return m_bootstrap->shell(); }
    // A programme starting `fromNow` seconds after the test's clock, one hour long.
    ProgramModel programme(const QString &id, qint64 fromNow, bool archive = true) const;
    // Each call gives a new screen state whose clock always returns m_now, so "now", "today" and
    // the badges do not depend on the wall clock.
    std::unique_ptr<ReplyProgramScreenState> programState();

    // Started first: m_fixture is built from its service base URL.
    ProviderProcess m_provider;
    std::unique_ptr<TestRegistry> m_fixture;
    // Built from m_fixture's registry, so it is declared after it; members are destroyed in
    // reverse order, bootstrap first and provider last.
    std::unique_ptr<AppBootstrap> m_bootstrap;
    // Noon today: whole days before and after stay on their local dates.
    qint64 m_now{0};
};

void ReplyScreenStateTest::initTestCase()
{
    // A failure here ends initTestCase, and Qt Test then runs none of the test functions.
    QVERIFY2(m_provider.start(), qPrintable(m_provider.errorString()));
    m_fixture = std::make_unique<TestRegistry>(m_provider.serviceBaseUrl());
    // Core storage is initialised and waited for before the bootstrap is made from the registry.
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
    // Local noon: offsets of whole days plus or minus up to five hours stay on the intended date,
    // for example minus five hours gives 07:00 the same day.
    m_now = QDateTime(QDate::currentDate(), QTime(12, 0)).toSecsSinceEpoch();

    // The provider's Xtream Codes account, selected as a user would.
    PlayListModel account;
    account.id = u"1"_s;
    account.playlistName = u"Demo"_s;
    account.url = m_provider.xtreamPlaylistUrl();
    PlayListBloc &playlists = m_fixture->get<PlayListBloc>();
    // The playlist list must be in the bloc's state before the account can be selected by its id.
    playlists.updatePlayList({account});
    QTRY_VERIFY(playlists.state().playlists.has_value());
    playlists.selectPlayList(account.id, false);
    ContentBloc &content = m_fixture->get<ContentBloc>();
    // Waits up to 30 seconds for the catalogue to finish loading with at least one channel.
    QTRY_VERIFY_WITH_TIMEOUT(
        content.state().status == ContentProcessStatus::LOADED && !content.state().channels.isEmpty(), 30000);
}

void ReplyScreenStateTest::cleanup()
{
    // Handles 1 to 1999 are all asked to close whether or not they are open, so a prompt such as
    // the PIN dialog left by one test does not carry into the next.
    for (int handle = 1; handle < 2000; ++handle)
        shell().closeDialog(handle);
    // Undoes the category lock written by archivedChannelsByCategory.
    m_fixture->get<StorageRepository>().saveStringData(u"locked-channels"_s, QString());
}

ProgramModel ReplyScreenStateTest::programme(const QString &id, qint64 fromNow, bool archive) const
{
    ProgramModel program;
    program.id = id;
    // The title is stored Base64-encoded; onAirProgrammeUnderEveryDayWithItsBadge expects the
    // model's TitleRole to give back the plain id.
    program.title = QString::fromLatin1(id.toUtf8().toBase64());
    // Start and stop are epoch seconds as strings, the stop one hour after the start.
    program.startTimestamp = QString::number(m_now + fromNow);
    program.stopTimestamp = QString::number(m_now + fromNow + 3600);
    program.hasArchive = archive;
    return program;
}

std::unique_ptr<ReplyProgramScreenState> ReplyScreenStateTest::programState()
{
    auto state = std::make_unique<ReplyProgramScreenState>();
    const qint64 now = m_now;
    // The clock captures the time by value, so it does not refer back to the test object.
    state->setClock([now] { return now; });
    return state;
}

void ReplyScreenStateTest::keyAction_data()
{
    using A = ReplyProgramScreenState::KeyAction;
    // Each row gives a key, whether focus is in the programme column, the selected day, the
    // selected programme (-1 for none) and the selected day's programme count, followed by the
    // expected action kind and index (-1 when the action carries none). keyAction always passes 3
    // days.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("programColumn");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("program");
    QTest::addColumn<int>("programs");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    // Three days; the selected day has `programs` programmes.
    QTest::addRow("escape closes") << int(Qt::Key_Escape) << true << 1 << 2 << 4 << int(A::Close) << -1;
    // With three days, Down moves from day 1 to day 2; from day 2 there is nowhere to go, so the
    // action is None.
    QTest::addRow("down to the next day")
        << int(Qt::Key_Down) << false << 1 << -1 << 4 << int(A::SelectDay) << 2;
    QTest::addRow("down past the last day")
        << int(Qt::Key_Down) << false << 2 << -1 << 4 << int(A::None) << -1;
    QTest::addRow("up from the first day") << int(Qt::Key_Up) << false << 0 << -1 << 4 << int(A::None) << -1;
    QTest::addRow("down to the next programme")
        << int(Qt::Key_Down) << true << 1 << 2 << 4 << int(A::SelectProgram) << 3;
    QTest::addRow("down past the last programme")
        << int(Qt::Key_Down) << true << 1 << 3 << 4 << int(A::None) << -1;
    QTest::addRow("up to the previous programme")
        << int(Qt::Key_Up) << true << 1 << 2 << 4 << int(A::SelectProgram) << 1;
    QTest::addRow("left back to the day")
        << int(Qt::Key_Left) << true << 1 << 2 << 4 << int(A::SelectDay) << 1;
    // Right enters the programme column at index 0 when none is selected, keeps the selection when
    // there is one, and does nothing when the day has no programmes.
    QTest::addRow("right with none selected takes the first")
        << int(Qt::Key_Right) << false << 1 << -1 << 4 << int(A::SelectProgram) << 0;
    QTest::addRow("right keeps the selected programme")
        << int(Qt::Key_Right) << false << 1 << 2 << 4 << int(A::SelectProgram) << 2;
    QTest::addRow("right into an empty day")
        << int(Qt::Key_Right) << false << 1 << -1 << 0 << int(A::None) << -1;
    QTest::addRow("tab from days into programmes")
        << int(Qt::Key_Tab) << false << 1 << -1 << 4 << int(A::SelectProgram) << 0;
    // Tab switches columns both ways; going back to the days gives SelectDay with the current day,
    // 1.
    QTest::addRow("tab from programmes to the day")
        << int(Qt::Key_Tab) << true << 1 << 2 << 4 << int(A::SelectDay) << 1;
    QTest::addRow("enter plays the selected programme")
        << int(Qt::Key_Return) << true << 1 << 2 << 4 << int(A::Play) << 2;
    // Enter outside the programme column with no programme selected plays nothing.
    QTest::addRow("enter with none selected")
        << int(Qt::Key_Return) << false << 1 << -1 << 4 << int(A::None) << -1;
    // PageDown jumps straight to the last item rather than moving by a page: day 0 goes to day 2
    // and programme 1 goes to programme 3; PageUp from 3 goes to 0.
    QTest::addRow("page down in the days stops at the last")
        << int(Qt::Key_PageDown) << false << 0 << -1 << 4 << int(A::SelectDay) << 2;
    QTest::addRow("page down in the programmes stops at the last")
        << int(Qt::Key_PageDown) << true << 1 << 1 << 4 << int(A::SelectProgram) << 3;
    QTest::addRow("page up in the programmes stops at the first")
        << int(Qt::Key_PageUp) << true << 1 << 3 << 4 << int(A::SelectProgram) << 0;
    QTest::addRow("other keys") << int(Qt::Key_Space) << true << 1 << 2 << 4 << int(A::None) << -1;
}

void ReplyScreenStateTest::keyAction()
{
    QFETCH(int, key);
    QFETCH(bool, programColumn);
    QFETCH(int, day);
    QFETCH(int, program);
    QFETCH(int, programs);
    QFETCH(int, kind);
    QFETCH(int, index);
    // The fourth argument, 3, is the day count used for every row.
    const auto action = ReplyProgramScreenState::keyAction(key, programColumn, day, 3, program, programs);
    QCOMPARE(int(action.kind), kind);
    QCOMPARE(action.index, index);
}

void ReplyScreenStateTest::moveFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("fromIndex");
    QTest::addColumn<int>("toColumn");
    QTest::addColumn<int>("toIndex");
    // Focus columns: the category list and the channel grid.
    const int cats = ReplyScreenState::Categories, grid = ReplyScreenState::Channels;
    // 12 categories (category 2 selected), 13 channels in 5 columns: rows 0-4, 5-9, 10-12.
    QTest::addRow("first key goes to the selected category") << int(Qt::Key_Right) << cats << -1 << cats << 2;
    // Tab from no focus leaves the index at -1.
    QTest::addRow("tab is not a move") << int(Qt::Key_Tab) << cats << -1 << cats << -1;
    QTest::addRow("down in the categories") << int(Qt::Key_Down) << cats << 4 << cats << 5;
    QTest::addRow("down at the last category") << int(Qt::Key_Down) << cats << 11 << cats << 11;
    QTest::addRow("page down in the categories") << int(Qt::Key_PageDown) << cats << 4 << cats << 11;
    QTest::addRow("page up in the categories") << int(Qt::Key_PageUp) << cats << 4 << cats << 0;
    // Right from any category enters the grid at channel 0.
    QTest::addRow("right into the grid") << int(Qt::Key_Right) << cats << 4 << grid << 0;
    QTest::addRow("right along a grid row") << int(Qt::Key_Right) << grid << 3 << grid << 4;
    // Index 4 ends the first row (0-4), so Right stays; 12 is the last channel, so Right stays
    // there too.
    QTest::addRow("right at the row's end") << int(Qt::Key_Right) << grid << 4 << grid << 4;
    QTest::addRow("right at the last channel") << int(Qt::Key_Right) << grid << 12 << grid << 12;
    // Left from a first-column channel (5 starts row 5-9) returns to the selected category, 2, not
    // to category 5.
    QTest::addRow("left from the first column") << int(Qt::Key_Left) << grid << 5 << cats << 2;
    QTest::addRow("left within the row") << int(Qt::Key_Left) << grid << 7 << grid << 6;
    // Down adds the column count: 3 + 5 = 8.
    QTest::addRow("down a grid row") << int(Qt::Key_Down) << grid << 3 << grid << 8;
    // 9 + 5 = 14 is past the last channel, so the focus clamps to 12.
    QTest::addRow("down onto a short last row") << int(Qt::Key_Down) << grid << 9 << grid << 12;
    QTest::addRow("down from the last row") << int(Qt::Key_Down) << grid << 11 << grid << 11;
    QTest::addRow("up from the first row") << int(Qt::Key_Up) << grid << 2 << grid << 2;
    // Up subtracts the column count: 11 - 5 = 6; from the first row (index 2) it stays.
    QTest::addRow("up a grid row") << int(Qt::Key_Up) << grid << 11 << grid << 6;
    // PageDown goes to the last channel, 12; PageUp from 12 keeps its column, 12 mod 5 = 2, and
    // lands on the first row at index 2.
    QTest::addRow("page down in the grid") << int(Qt::Key_PageDown) << grid << 1 << grid << 12;
    QTest::addRow("page up in the grid keeps the column") << int(Qt::Key_PageUp) << grid << 12 << grid << 2;
}

void ReplyScreenStateTest::moveFocus()
{
    QFETCH(int, key);
    QFETCH(int, fromColumn);
    QFETCH(int, fromIndex);
    QFETCH(int, toColumn);
    QFETCH(int, toIndex);
    const ReplyScreenState::Focus to =
        ReplyScreenState::moveFocus(key, {fromColumn, fromIndex}, 12, 13, 5, 2);
    QCOMPARE(to.column, toColumn);
    QCOMPARE(to.index, toIndex);
}

void ReplyScreenStateTest::badgeOf()
{
    // The first flag decides: whenever it is true the badge is "live"; "archive" appears only when
    // the first is false and the second true; with neither set the badge is empty.
    QCOMPARE(ReplyProgramScreenState::badgeOf(true, false), u"live"_s);
    QCOMPARE(ReplyProgramScreenState::badgeOf(true, true), u"live"_s);
    QCOMPARE(ReplyProgramScreenState::badgeOf(false, true), u"archive"_s);
    QCOMPARE(ReplyProgramScreenState::badgeOf(false, false), QString());
}

void ReplyScreenStateTest::weekdayInTheInterfaceLanguage()
{
    // 2024-01-01 was a Monday.
    QCOMPARE(ReplyProgramScreenState::weekdayName(u"2024-01-01"_s, u"fr"_s), u"lundi"_s);
    QCOMPARE(ReplyProgramScreenState::weekdayName(u"2024-01-01"_s, u"en"_s), u"Monday"_s);
    // An unknown language code falls back to English names.
    QCOMPARE(ReplyProgramScreenState::weekdayName(u"2024-01-01"_s, u"zz"_s), u"Monday"_s);
    // The month is abbreviated in English and the day always has two digits.
    QCOMPARE(ReplyProgramScreenState::monthDay(u"2024-01-01"_s), u"Jan 01"_s);
}

void ReplyScreenStateTest::daysOfTheGuide_data()
{
    // Offsets are seconds from m_now, one per day of the guide; "selected" is the expected index
    // of today in the day list.
    QTest::addColumn<QList<int>>("dayOffsets");
    QTest::addColumn<int>("selected");
    const int day = 86400;
    QTest::addRow("yesterday, today, tomorrow") << QList<int>{-day, 0, day} << 1;
    // Days keep the order in which the guide first lists them, not date order, so today is index 2
    // here.
    QTest::addRow("in the guide's order") << QList<int>{day, -day, 0} << 2;
    // When no day is today the first day is selected; an empty guide also leaves index 0 with no
    // rows.
    QTest::addRow("no programme today") << QList<int>{2 * day, 3 * day} << 0;
    QTest::addRow("empty guide") << QList<int>{} << 0;
}

void ReplyScreenStateTest::daysOfTheGuide()
{
    QFETCH(QList<int>, dayOffsets);
    QFETCH(int, selected);
    auto state = programState();
    ProgramList guide;
    QStringList expected;
    for (int offset : dayOffsets) {
        // Two programmes a day; the second starts two hours later.
        guide << programme(u"p%1"_s.arg(guide.size()), offset - 7200)
              << programme(u"p%1"_s.arg(guide.size() + 1), offset - 5 * 3600);
        // Each day is expected once, as a local yyyy-MM-dd date, although it holds two programmes.
        expected << QDateTime::fromSecsSinceEpoch(m_now + offset).date().toString(u"yyyy-MM-dd"_s);
    }
    state->setGuide(guide);
    QCOMPARE(state->days(), expected);
    QCOMPARE(state->selectedDay(), selected);
    // The selected day shows its two programmes, or no rows for an empty guide.
    QCOMPARE(state->programs()->rowCount(), dayOffsets.isEmpty() ? 0 : 2);
    // The content state holds the day's programmes with none selected.
    const ContentState &content = m_fixture->get<ContentBloc>().state();
    // Setting the guide also puts the selected day's programmes into ContentBloc, with the same
    // count as the screen's rows.
    QCOMPARE(content.programs.value_or(ProgramList{}).size(), state->programs()->rowCount());
    QCOMPARE(content.selectedProgramIndex, -1);
}

void ReplyScreenStateTest::farBackDaysScrollTodayIntoView()
{
    // Seven days before today: the list opens with today (the eighth row) as the fourth visible.
    auto state = programState();
    QSignalSpy scrolls(state.get(), &ReplyProgramScreenState::daysScrollTo);
    ProgramList guide;
    // Eight programmes, oldest first, one per day from seven days back to today, so today is index
    // 7.
    for (int back = 7; back >= 0; --back)
        guide << programme(u"d%1"_s.arg(back), -qint64(back) * 86400);
    state->setGuide(guide);
    QCOMPARE(state->days().size(), 8);
    QCOMPARE(state->selectedDay(), 7);
    // daysScrollTo arrives later than setGuide, hence the retrying comparison; the one emission
    // carries row 4.
    QTRY_COMPARE(scrolls.size(), 1);
    QCOMPARE(scrolls.at(0).at(0).toInt(), 4);

    // Four days before today: no scroll.
    auto near = programState();
    QSignalSpy nearScrolls(near.get(), &ReplyProgramScreenState::daysScrollTo);
    // Dropping the three oldest days leaves five, with today at index 4, and the 200 ms wait sees
    // no scroll request.
    near->setGuide(guide.mid(3));
    QCOMPARE(near->selectedDay(), 4);
    QTest::qWait(200);
    QCOMPARE(nearScrolls.size(), 0);
}

void ReplyScreenStateTest::guideOfTheProvider()
{
    auto state = programState();
    // The frozen clock is replaced by the wall clock, since the provider's guide follows the real
    // time.
    state->setClock([] { return QDateTime::currentSecsSinceEpoch(); });
    QVERIFY(!state->loaded());
    // The channel title is known at once, while loaded() turns true only after the guide arrives,
    // within 15 seconds here.
    state->setChannelId(QString::number(ProviderProcess::firstChannelId));
    QVERIFY(!state->channelTitle().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(state->loaded(), 15000);
    QVERIFY(!state->days().isEmpty());
    // The selected day is the current local date.
    QCOMPARE(state->days().at(state->selectedDay()), QDate::currentDate().toString(u"yyyy-MM-dd"_s));
    QVERIFY(state->programs()->rowCount() > 0);
    QCOMPARE(m_fixture->get<ContentBloc>().state().programs.value_or(ProgramList{}).size(),
             state->programs()->rowCount());
}

void ReplyScreenStateTest::onAirProgrammeUnderEveryDayWithItsBadge()
{
    auto state = programState();
    // Yesterday's programme, one starting exactly now, one still to come with an archive and one
    // without, then tomorrow's.
    state->setGuide({programme(u"y"_s, -86400), programme(u"now"_s, 0, false), programme(u"soon"_s, 3600),
                     programme(u"later"_s, 7200, false), programme(u"t"_s, 86400)});
    QCOMPARE(state->days().size(), 3);
    QCOMPARE(state->selectedDay(), 1);
    QStringList ids, badges;
    for (int row = 0; row < state->programs()->rowCount(); ++row) {
        ids << state->programs()->programAt(row).id;
        badges << state->badgeAt(row);
    }
    QCOMPARE(ids, (QStringList{u"now"_s, u"soon"_s, u"later"_s}));
    // A programme starting this second is on air.
    QCOMPARE(badges, (QStringList{u"live"_s, u"archive"_s, QString()}));
    QCOMPARE(state->programs()->data(state->programs()->index(0), ProgramListModel::TitleRole).toString(),
             u"now"_s);

    // The programme on air is listed under the other days too, at its place in the guide.
    state->selectDay(0);
    QCOMPARE(state->programs()->rowCount(), 2);
    QCOMPARE(state->programs()->programAt(0).id, u"y"_s);
    QCOMPARE(state->programs()->programAt(1).id, u"now"_s);
    state->selectDay(2);
    QCOMPARE(state->programs()->programAt(0).id, u"now"_s);
    QCOMPARE(state->programs()->programAt(1).id, u"t"_s);
}

void ReplyScreenStateTest::keysWalkTheColumns()
{
    auto state = programState();
    state->setGuide({programme(u"y"_s, -86400), programme(u"a"_s, -3600), programme(u"b"_s, 3600),
                     programme(u"t"_s, 86400)});
    QSignalSpy dayFocus(state.get(), &ReplyProgramScreenState::dayFocusRequested);
    QSignalSpy programFocus(state.get(), &ReplyProgramScreenState::programFocusRequested);
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);

    // Enter does nothing until a programme is selected.
    QVERIFY(state->keyPressed(Qt::Key_Return));
    QVERIFY(!state->programColumn());
    QVERIFY(state->keyPressed(Qt::Key_Right));
    QVERIFY(state->programColumn());
    QCOMPARE(state->selectedProgram(), 0);
    QVERIFY(state->keyPressed(Qt::Key_Down));
    QCOMPARE(state->selectedProgram(), 1);
    // Right and Down each requested programme focus, so there are two requests, the last for row
    // 1.
    QCOMPARE(programFocus.size(), 2);
    QCOMPARE(programFocus.last().at(0).toInt(), 1);
    // Tab back to the day resets the selected programme.
    QVERIFY(state->keyPressed(Qt::Key_Tab));
    QVERIFY(!state->programColumn());
    QCOMPARE(state->selectedProgram(), -1);
    // Down in the day column moves to day 2 and requests day focus for it.
    QVERIFY(state->keyPressed(Qt::Key_Down));
    QCOMPARE(state->selectedDay(), 2);
    QCOMPARE(dayFocus.last().at(0).toInt(), 2);
    // Enter in the day column with no programme selected neither shows a toast nor pushes a
    // screen; the 100 ms wait lets anything queued arrive.
    QVERIFY(state->keyPressed(Qt::Key_Return));
    QTest::qWait(100);
    QCOMPARE(toasts.size() + pushes.size(), 0);
    // A key with no action is reported as not handled.
    QVERIFY(!state->keyPressed(Qt::Key_A));
}

void ReplyScreenStateTest::programmeWithoutArchiveOnlyTells()
{
    auto state = programState();
    state->setGuide({programme(u"past"_s, -7200, false), programme(u"next"_s, 3600)});
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    // Row 0 is the past programme with no archive.
    state->selectProgram(0);
    QVERIFY(state->keyPressed(Qt::Key_Return));
    QTRY_COMPARE(toasts.size(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), u"Unavailable to play the program"_s);
    QCOMPARE(pushes.size(), 0);
    // The selection still reaches ContentBloc although nothing is played.
    QCOMPARE(m_fixture->get<ContentBloc>().state().selectedProgramIndex, 0);
}

void ReplyScreenStateTest::archivedProgrammeOpensTheChannelPlayerOnce()
{
    auto state = programState();
    const QString channelId = QString::number(ProviderProcess::firstChannelId);
    // A real channel is loaded first so that its id goes to the player; the guide is then replaced
    // by the test's two programmes.
    state->setChannelId(channelId);
    QTRY_VERIFY_WITH_TIMEOUT(state->loaded(), 15000);
    // A programme still to come with an archive is handed to the player all the same.
    state->setGuide({programme(u"past"_s, -7200), programme(u"future"_s, 3600)});
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    QSignalSpy toasts(shell().toasts(), &ToastQueue::shown);
    // Row 1 is the future programme with an archive.
    state->clickProgram(1);
    QTRY_COMPARE(pushes.size(), 1);
    QCOMPARE(pushes.at(0).at(0).toString(), QmlAppShell::screenUrl(QmlAppShell::ChannelPlayer));
    const QVariantMap properties = pushes.at(0).at(1).toMap();
    // Not built on this branch: the placeholder carries what the player is opened with.
    const QVariantMap arguments = QmlAppShell::isBuilt(QmlAppShell::ChannelPlayer)
                                      ? properties
                                      : properties.value(u"arguments"_s).toMap();
    QCOMPARE(arguments.value(u"kind"_s).toString(), u"program"_s);
    QCOMPARE(arguments.value(u"channelId"_s).toString(), channelId);
    QCOMPARE(arguments.value(u"programIndex"_s).toInt(), 1);
    // No "player" key is passed.
    QVERIFY(!arguments.contains(u"player"_s));
    const ContentState &content = m_fixture->get<ContentBloc>().state();
    QCOMPARE(content.selectedProgramIndex, 1);
    QCOMPARE(content.programs->at(1).id, u"future"_s);

    // While the player is open a second click opens nothing.
    state->clickProgram(0);
    QTest::qWait(150);
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(toasts.size(), 0);
    // The third argument of pushRequested is the screen's handle; closing it leaves no
    // ChannelPlayer open.
    shell().screenClosed(pushes.at(0).at(2).toInt());
    QVERIFY(!shell().isOpen(QmlAppShell::ChannelPlayer));
}

void ReplyScreenStateTest::archivedChannelsByCategory()
{
    const ContentState &content = m_fixture->get<ContentBloc>().state();
    ChannelPtr archived;
    // Takes the first channel in the catalogue that has an archive.
    for (const ChannelPtr &channel : content.channels) {
        if (channel->tvArchived && !archived)
            archived = channel;
    }
    QVERIFY(archived);
    // Relocking means no parental PIN has been entered in this session.
    m_fixture->get<ParentalLock>().relock();
    const QString lockedId = archived->categoryId();
    // The locked-channels value is a comma-led list of ids; this one holds the archived channel's
    // category, which hides that category.
    m_fixture->get<StorageRepository>().saveStringData(u"locked-channels"_s, u","_s + lockedId);

    ReplyScreenState state;
    CategoryListModel &categories = *state.categories();
    ChannelListModel &channels = *state.channels();
    // The tester checks the channel model's invariants while the test changes it, failing through
    // QtTest.
    QAbstractItemModelTester tester(&channels, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(categories.rowCount() > 0);
    QCOMPARE(categories.idAt(0), u"all"_s);
    QCOMPARE(state.selectedCategory(), 0);
    // Hidden, pseudo and archive-less categories are gone; "all" keeps every archived channel,
    // also those of the hidden category.
    QCOMPARE(categories.rowOfId(lockedId), -1);
    for (const char *pseudo : {"favorites", "recent", "continue-watching"})
        QCOMPARE(categories.rowOfId(QString::fromLatin1(pseudo)), -1);
    // Until the parental PIN was entered, the adult categories' channels stay out of "all".
    QSet<QString> adultIds;
    for (const CategoryModel &category : content.channelCategories) {
        if (UtilRepository::isAdult(category.title))
            adultIds.insert(category.id);
    }
    // Expected size of "all": archived channels outside adult categories, including those of the
    // hidden category.
    const qsizetype archivedCount =
        std::count_if(content.channels.cbegin(), content.channels.cend(), [&](const ChannelPtr &channel) {
            return channel->tvArchived && !adultIds.contains(channel->categoryId());
        });
    QVERIFY(!adultIds.isEmpty());
    QCOMPARE(channels.rowCount(), int(archivedCount));
    QVERIFY(channels.rowOfId(archived->id()) >= 0);
    // Each category after "all" has at least one archived channel in the catalogue.
    for (int row = 1; row < categories.rowCount(); ++row) {
        const QString id = categories.idAt(row);
        QVERIFY(std::any_of(content.channels.cbegin(), content.channels.cend(),
                            [&](const ChannelPtr &c) { return c->tvArchived && c->categoryId() == id; }));
    }

    // The search narrows the channels, never the categories.
    const int categoryCount = categories.rowCount();
    // The first three letters of a known archived title, upper-cased, test that the search ignores
    // case.
    const QString needle = archived->title().mid(0, 3).toUpper();
    state.setSearchText(needle);
    QCOMPARE(categories.rowCount(), categoryCount);
    QVERIFY(channels.rowCount() >= 1 && channels.rowCount() <= int(archivedCount));
    for (int row = 0; row < channels.rowCount(); ++row)
        QVERIFY(channels.channelAt(row)->title().contains(needle, Qt::CaseInsensitive));

    // Another category: its archived channels only, and the grid goes back to its top.
    QSignalSpy scrolls(&state, &ReplyScreenState::scrollToTop);
    state.setSearchText(QString());
    int other = -1;
    // The first non-adult category after "all" is picked, so selecting it asks for no PIN.
    for (int row = 1; row < categories.rowCount() && other < 0; ++row) {
        if (!UtilRepository::isAdult(categories.categoryAt(row).title))
            other = row;
    }
    QVERIFY(other > 0);
    state.selectCategory(other);
    QCOMPARE(state.selectedCategory(), other);
    QCOMPARE(state.selectedCategoryTitle(), categories.categoryAt(other).title);
    QVERIFY(channels.rowCount() > 0);
    for (int row = 0; row < channels.rowCount(); ++row) {
        QCOMPARE(channels.channelAt(row)->categoryId(), categories.idAt(other));
        QVERIFY(channels.channelAt(row)->tvArchived);
    }
    // Changing the category asks the grid once to scroll to its top.
    QTRY_COMPARE(scrolls.size(), 1);

    // Back: the content state's search is cleared and the screen closes.
    QSignalSpy pops(&shell(), &QmlAppShell::popRequested);
    // Escape pops the screen exactly once.
    QVERIFY(state.keyPressed(Qt::Key_Escape));
    QCOMPARE(pops.size(), 1);
    // Keys with no action are reported as not handled.
    QVERIFY(!state.keyPressed(Qt::Key_A));
}

void ReplyScreenStateTest::adultCategoryAsksForThePin()
{
    // A session in which no PIN was entered yet.
    m_fixture->get<ParentalLock>().relock();
    ReplyScreenState state;
    CategoryListModel &categories = *state.categories();
    int adult = -1;
    // Looks for the first adult category left in the list; the test is skipped when there is none.
    for (int row = 0; row < categories.rowCount() && adult < 0; ++row) {
        if (UtilRepository::isAdult(categories.categoryAt(row).title))
            adult = row;
    }
    if (adult < 0)
        QSKIP("the provider's catalogue has no archived adult channel");
    QSignalSpy dialogs(&shell(), &QmlAppShell::dialogRequested);
    state.selectCategory(adult);
    // Selecting it opens one dialog; its first argument is the handle and its second the dialog
    // kind, "lock".
    QCOMPARE(dialogs.size(), 1);
    QCOMPARE(dialogs.at(0).at(1).toString(), u"lock"_s);
    // A cancelled prompt keeps the previous category; a right PIN selects it.
    shell().dialogFinished(dialogs.at(0).at(0).toInt(), false);
    QCOMPARE(state.selectedCategory(), 0);
    state.selectCategory(adult);
    QCOMPARE(dialogs.size(), 2);
    // Each attempt opens a new prompt, so the second one is answered through its own handle.
    shell().dialogFinished(dialogs.at(1).at(0).toInt(), true);
    QCOMPARE(state.selectedCategory(), adult);
}

void ReplyScreenStateTest::channelOpensItsProgrammesOnce()
{
    ReplyScreenState state;
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    // The keyboard: onto the categories, into the grid, Enter opens the channel's programmes.
    QVERIFY(state.keyPressed(Qt::Key_Down));
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QVERIFY(state.keyPressed(Qt::Key_Right));
    QCOMPARE(state.focus(), (ReplyScreenState::Focus{ReplyScreenState::Channels, 1}));
    QVERIFY(state.keyPressed(Qt::Key_Return));
    QCOMPARE(pushes.size(), 1);
    // The pushed properties carry the focused channel's id.
    QCOMPARE(pushes.at(0).at(1).toMap().value(u"channelId"_s).toString(), state.channels()->idAt(1));
    shell().screenClosed(pushes.at(0).at(2).toInt());
    pushes.clear();
    // While the programmes screen for channel 0 is open, a second call returns false and pushes
    // nothing.
    QVERIFY(state.goToPrograms(0));
    QVERIFY(!state.goToPrograms(0));
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes.at(0).at(0).toString(), QmlAppShell::screenUrl(QmlAppShell::ReplayProgrammes));
    QCOMPARE(pushes.at(0).at(1).toMap().value(u"channelId"_s).toString(), state.channels()->idAt(0));
    // Closing that screen lets goToPrograms push again; the new push is the second entry in the
    // spy, and its handle closes it.
    shell().screenClosed(pushes.at(0).at(2).toInt());
    QVERIFY(state.goToPrograms(1));
    shell().screenClosed(pushes.at(1).at(2).toInt());
}

QTEST_MAIN(ReplyScreenStateTest)
#include "tst_reply_screen_state.moc"
