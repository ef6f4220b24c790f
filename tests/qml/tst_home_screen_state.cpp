/*
 * Tests the home screen's state object. Arrow keys, Tab and hover move a selection across buttons
 * 0 to 7. Enter or activate opens the matching screen through the app shell's push; the reload
 * button replaces the whole stack with the splash; Escape asks for an exit confirmation; the
 * expiry text follows the user bloc. One registry and one bootstrap serve every test function, and
 * each HomeScreenState is built bare while its pushes are watched on that bootstrap's shell.
 * cleanup reports tokens 1 to 999 closed, so each function starts with no pushed screen still
 * counted as open.
 */
#include "app/app_bootstrap.h"
#include "blocs/user/user_bloc.h"
#include "home_screen/home_screen_state.h"
#include "repositories/storage/storage_repository.h"
#include "shared/utils/wait_for.h"
#include "support/test_registry.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class HomeScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void arrowMoves_data();
    void arrowMoves();
    void firstKeyFocusesLiveTv_data();
    void firstKeyFocusesLiveTv();
    void tab_data();
    void tab();
    void enterActivatesTheFocusedButton();
    void buttonsOpenTheirScreensOnce_data();
    void buttonsOpenTheirScreensOnce();
    void reloadReturnsToTheSplashEveryTime();
    void exitDialog();
    void hoverMovesTheSelection();
    void formatExpiry_data();
    void formatExpiry();
    void expiryFollowsTheUserState();

private:
    // The shell whose pushes and replacements the spies in these tests watch.
    QmlAppShell &shell() { return m_bootstrap->shell(); }
    // The title of the screen a push asked for (every route but home opens a placeholder here).
    static QString pushedTitle(const QList<QVariant> &push);

    // Declared before m_bootstrap, so it is destroyed after it; the bootstrap is built from this
    // registry.
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
};

void HomeScreenStateTest::initTestCase()
{
    m_fixture = std::make_unique<TestRegistry>();
    // Core storage is initialised and waited on before the bootstrap is built.
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
}

void HomeScreenStateTest::cleanup()
{
    // Nothing shows the pushed screens here: report each of them closed.
    for (int token = 1; token < 1000; ++token)
        shell().screenClosed(token);
}

QString HomeScreenStateTest::pushedTitle(const QList<QVariant> &push)
{
    // A push carries the screen's URL, a map of properties with its title, and a token; the title
    // is read from the second.
    return push.at(1).toMap().value(QStringLiteral("title")).toString();
}

void HomeScreenStateTest::arrowMoves_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    const int down = Qt::Key_Down, up = Qt::Key_Up, right = Qt::Key_Right, left = Qt::Key_Left;
    // Moves the chains give.
    QTest::addRow("down 1->3") << 1 << down << 3;
    QTest::addRow("down 2->4") << 2 << down << 4;
    // Down and up are not inverses: down from 5, 6 or 7 goes to 2, while up from 2 goes to 5.
    QTest::addRow("down 5->2") << 5 << down << 2;
    QTest::addRow("down 6->2") << 6 << down << 2;
    QTest::addRow("up 3->1") << 3 << up << 1;
    QTest::addRow("up 4->2") << 4 << up << 2;
    QTest::addRow("up 2->5") << 2 << up << 5;
    QTest::addRow("right 0->1") << 0 << right << 1;
    QTest::addRow("right 1->2") << 1 << right << 2;
    QTest::addRow("right 2->5") << 2 << right << 5;
    QTest::addRow("right 5->6") << 5 << right << 6;
    QTest::addRow("right 6->7") << 6 << right << 7;
    QTest::addRow("right 3->4") << 3 << right << 4;
    QTest::addRow("right 4->5") << 4 << right << 5;
    QTest::addRow("left 1->0") << 1 << left << 0;
    QTest::addRow("left 2->1") << 2 << left << 1;
    QTest::addRow("left 5->2") << 5 << left << 2;
    QTest::addRow("left 6->5") << 6 << left << 5;
    QTest::addRow("left 7->6") << 7 << left << 6;
    QTest::addRow("down 7->2") << 7 << down << 2;
    QTest::addRow("left 3->0") << 3 << left << 0;
    QTest::addRow("left 4->3") << 4 << left << 3;
    // Every other arrow move keeps the focus where it is.
    QTest::addRow("down 0 stays") << 0 << down << 0;
    QTest::addRow("down 3 stays") << 3 << down << 3;
    QTest::addRow("down 4 stays") << 4 << down << 4;
    QTest::addRow("up 0 stays") << 0 << up << 0;
    QTest::addRow("up 1 stays") << 1 << up << 1;
    QTest::addRow("up 5 stays") << 5 << up << 5;
    QTest::addRow("up 6 stays") << 6 << up << 6;
    QTest::addRow("up 7 stays") << 7 << up << 7;
    QTest::addRow("right 7 stays") << 7 << right << 7;
    QTest::addRow("left 0 stays") << 0 << left << 0;
}

void HomeScreenStateTest::arrowMoves()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    HomeScreenState state;
    // hover sets the starting selection; the spy is made after it, so hover's own focus request is
    // not counted.
    state.hover(from);
    QSignalSpy focus(&state, &HomeScreenState::focusRequested);
    // The second argument is the button holding keyboard focus, here the hovered one.
    QVERIFY(state.keyPressed(key, from));
    QCOMPARE(state.focusedIndex(), to);
    // The focus is always given (again) to the selected button.
    QCOMPARE(focus.count(), 1);
    QCOMPARE(focus.at(0).at(0).toInt(), to);
}

void HomeScreenStateTest::firstKeyFocusesLiveTv_data()
{
    QTest::addColumn<int>("key");
    QTest::addRow("down") << int(Qt::Key_Down);
    QTest::addRow("up") << int(Qt::Key_Up);
    QTest::addRow("right") << int(Qt::Key_Right);
    QTest::addRow("left") << int(Qt::Key_Left);
    QTest::addRow("tab") << int(Qt::Key_Tab);
}

void HomeScreenStateTest::firstKeyFocusesLiveTv()
{
    QFETCH(int, key);
    HomeScreenState state;
    // -1: no button is selected before any key.
    QCOMPARE(state.focusedIndex(), -1);
    QSignalSpy focus(&state, &HomeScreenState::focusRequested);
    // No button holds the keyboard focus yet: the key only focuses Live TV.
    QVERIFY(state.keyPressed(key, -1));
    QCOMPARE(state.focusedIndex(), 0);
    QCOMPARE(focus.count(), 1);
    QCOMPARE(focus.at(0).at(0).toInt(), 0);
}

void HomeScreenStateTest::tab_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    for (int i = 0; i < 7; ++i)
        QTest::addRow("%d->%d", i, i + 1) << i << i + 1;
    QTest::addRow("recordings stays") << 7 << 7;
}

void HomeScreenStateTest::tab()
{
    QFETCH(int, from);
    QFETCH(int, to);
    HomeScreenState state;
    state.hover(from);
    // Tab's return value is not checked here, only where the selection lands.
    state.keyPressed(Qt::Key_Tab, from);
    QCOMPARE(state.focusedIndex(), to);
}

void HomeScreenStateTest::enterActivatesTheFocusedButton()
{
    HomeScreenState state;
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    // Nothing holds the focus: nothing opens.
    state.keyPressed(Qt::Key_Return, -1);
    QCOMPARE(pushes.count(), 0);
    // Key_Enter behaves like Return: pressed while button 3 is focused, it pushes the Series
    // screen.
    state.keyPressed(Qt::Key_Enter, 3);
    QCOMPARE(pushes.count(), 1);
    QCOMPARE(pushes.at(0).at(0).toString(), QmlAppShell::screenUrl(QmlAppShell::Series));
    // A key the home screen does not handle reports false.
    QVERIFY(!state.keyPressed(Qt::Key_A, 3));
}

void HomeScreenStateTest::buttonsOpenTheirScreensOnce_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QmlAppShell::Screen>("screen");
    QTest::addColumn<QString>("title");
    QTest::addRow("live tv") << 0 << QmlAppShell::Live << "Live TV";
    QTest::addRow("movies") << 1 << QmlAppShell::Movies << "Movies";
    QTest::addRow("replay") << 2 << QmlAppShell::Replay << "Replay";
    QTest::addRow("series") << 3 << QmlAppShell::Series << "Series";
    QTest::addRow("playlists") << 4 << QmlAppShell::Playlists << "Playlists";
    QTest::addRow("settings") << 6 << QmlAppShell::Settings << "Settings";
    QTest::addRow("recordings") << 7 << QmlAppShell::Recordings << "Recordings";
}

void HomeScreenStateTest::buttonsOpenTheirScreensOnce()
{
    QFETCH(int, index);
    QFETCH(QmlAppShell::Screen, screen);
    HomeScreenState state;
    // screenOf gives the shell screen each button index opens.
    QCOMPARE(HomeScreenState::screenOf(index), int(screen));
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    state.activate(index);
    // A second activation while that screen is open pushes nothing.
    state.activate(index);
    QCOMPARE(pushes.count(), 1);
    QCOMPARE(pushes.at(0).at(0).toString(), QmlAppShell::screenUrl(screen));
    QVERIFY(shell().isOpen(screen));
    // Once the screen has left the stack, the button opens it again.
    shell().screenClosed(pushes.at(0).at(2).toInt());
    state.activate(index);
    QCOMPARE(pushes.count(), 2);
}

void HomeScreenStateTest::reloadReturnsToTheSplashEveryTime()
{
    HomeScreenState state;
    QSignalSpy replaced(&shell(), &QmlAppShell::replaceAllRequested);
    QSignalSpy pushes(&shell(), &QmlAppShell::pushRequested);
    // Reload has no once-only guard: both activations replace the stack with the splash, and
    // nothing is pushed.
    state.activate(HomeScreenState::reloadIndex);
    state.activate(HomeScreenState::reloadIndex);
    QCOMPARE(replaced.count(), 2);
    QCOMPARE(replaced.at(0).at(0).toString(), QmlAppShell::screenUrl(QmlAppShell::Splash));
    QCOMPARE(pushes.count(), 0);
}

void HomeScreenStateTest::exitDialog()
{
    HomeScreenState state;
    QSignalSpy dialog(&state, &HomeScreenState::exitDialogRequested);
    QSignalSpy exitNow(&state, &HomeScreenState::exitNow);
    QSignalSpy open(&shell(), &QmlAppShell::pushRequested);

    // Escape with no button focused still asks for the exit dialog and marks an exit as requested.
    state.keyPressed(Qt::Key_Escape, -1);
    QCOMPARE(dialog.count(), 1);
    QVERIFY(state.exitRequested());

    // "No" clears the request: Enter afterwards activates the button again instead of exiting.
    state.exitAnswered(false);
    QVERIFY(!state.exitRequested());
    // Return on button 1 now opens Movies instead of exiting.
    state.keyPressed(Qt::Key_Return, 1);
    QCOMPARE(exitNow.count(), 0);
    QCOMPARE(open.count(), 1);

    state.keyPressed(Qt::Key_Escape, 1);
    // Yes emits exitNow once.
    state.exitAnswered(true);
    QCOMPARE(exitNow.count(), 1);
}

void HomeScreenStateTest::hoverMovesTheSelection()
{
    HomeScreenState state;
    QSignalSpy focus(&state, &HomeScreenState::focusRequested);
    state.hover(4);
    QCOMPARE(state.focusedIndex(), 4);
    // An index past the last button is ignored: the selection and the count of focus requests
    // stay.
    state.hover(HomeScreenState::buttonCount);
    QCOMPARE(state.focusedIndex(), 4);
    QCOMPARE(focus.count(), 1);
}

void HomeScreenStateTest::formatExpiry_data()
{
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<QString>("shown");
    // Local noon of a fixed date, given to formatExpiry as epoch seconds in decimal text.
    const QDateTime noon(QDate(2027, 3, 14), QTime(12, 0));
    QTest::addRow("unlimited") << QString() << QStringLiteral("Unlimited");
    QTest::addRow("epoch seconds") << QString::number(noon.toSecsSinceEpoch())
                                   << QStringLiteral("2027-03-14");
    // Text that is not a number reads as no expiry, the same as an empty string.
    QTest::addRow("not a number") << QStringLiteral("never") << QStringLiteral("Unlimited");
}

void HomeScreenStateTest::formatExpiry()
{
    QFETCH(QString, expiry);
    QFETCH(QString, shown);
    QCOMPARE(HomeScreenState::formatExpiry(expiry), shown);
}

void HomeScreenStateTest::expiryFollowsTheUserState()
{
    HomeScreenState state;
    // The fixture is shared by every function, so this expects no expiry set by an earlier one.
    QCOMPARE(state.expiryDate(), QStringLiteral("Unlimited"));
    QSignalSpy changed(&state, &HomeScreenState::expiryDateChanged);
    const QDateTime noon(QDate(2027, 3, 14), QTime(12, 0));
    m_fixture->get<UserBloc>().updateExpired(QString::number(noon.toSecsSinceEpoch()));
    // QTRY keeps processing events and retrying for up to 5000 ms until the state shows the new
    // date.
    QTRY_COMPARE_WITH_TIMEOUT(state.expiryDate(), QStringLiteral("2027-03-14"), 5000);
    // One change signal for one new expiry.
    QCOMPARE(changed.count(), 1);

    // A state built later starts from the held expiry.
    HomeScreenState later;
    QCOMPARE(later.expiryDate(), QStringLiteral("2027-03-14"));
    // An empty expiry turns the text back to Unlimited.
    m_fixture->get<UserBloc>().updateExpired(QString());
    QTRY_COMPARE_WITH_TIMEOUT(later.expiryDate(), QStringLiteral("Unlimited"), 5000);
}

// Runs under a QCoreApplication, with no GUI application made.
QTEST_GUILESS_MAIN(HomeScreenStateTest)
#include "tst_home_screen_state.moc"
