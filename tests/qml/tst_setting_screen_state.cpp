/*
 * Runs SettingScreenState against a single TestRegistry and AppBootstrap created once in
 * initTestCase, so every case spies on the same shell's dialog, pop, replace and toast signals.
 * The pure tables (keyTarget, checkPin, languageDialogHeight) are checked as static functions, and
 * the keyboard ones again through a screen instance. The cases that change stored values, such as
 * the lock code, the locked category lists and the older shared list, write them back to empty at
 * their end, so later cases start from the same storage.
 */
#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "blocs/playlist/playlist_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "setting/setting_screen_state.h"
#include "shared/utils/wait_for.h"
#include "support/test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

// The settings screen's keyboard tables, the PIN change checks and the stored lists its
// dialogs read and write.
class SettingScreenStateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keyTarget_data();
    void keyTarget();
    void firstKeySelectsTheFirstTile_data();
    void firstKeySelectsTheFirstTile();
    void enterOpensTheFocusedTileOnly();
    void pinChecks_data();
    void pinChecks();
    void pinChangeStoresTheNewCode();
    void languageDialogHeight_data();
    void languageDialogHeight();
    void lockedIdsRoundTrip();
    void clearCacheKeepsThePinAndSaysWhatFailed_data();
    void clearCacheKeepsThePinAndSaysWhatFailed();

private:
    // Shared by every case; the cases that change its stored data reset that data themselves.
    std::unique_ptr<TestRegistry> m_fixture;
    // Built from the fixture's registry; its shell is what dialogs, pops, page replacements and
    // toasts go through.
    std::unique_ptr<AppBootstrap> m_bootstrap;
};

void SettingScreenStateTest::initTestCase()
{
    m_fixture = std::make_unique<TestRegistry>();
    // waitFor blocks until core storage is initialised, and only then is the bootstrap made.
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
}

// The tables imply tiles 0 to 6 laid out in columns: 0 alone, 1 over 2, 3 over 4 over 5, then 6
// alone; -1 means the key leads nowhere.
void SettingScreenStateTest::keyTarget_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    const int down = Qt::Key_Down, up = Qt::Key_Up, right = Qt::Key_Right, left = Qt::Key_Left,
              tab = Qt::Key_Tab;
    // The bottom of each column (0, 2, 5, 6) has no Down target.
    const QList<std::pair<int, int>> downs{{1, 2}, {3, 4}, {4, 5}, {0, -1}, {2, -1}, {5, -1}, {6, -1}};
    for (const auto &[from, to] : downs)
        QTest::addRow("down %d", from) << down << from << to;
    const QList<std::pair<int, int>> ups{{2, 1}, {4, 3}, {5, 4}, {0, -1}, {1, -1}, {3, -1}, {6, -1}};
    for (const auto &[from, to] : ups)
        QTest::addRow("up %d", from) << up << from << to;
    // Right from any of 3, 4 or 5 goes to 6, and from 2 to 4, the tile beside it.
    const QList<std::pair<int, int>> rights{{0, 1}, {1, 3}, {2, 4}, {3, 6}, {4, 6}, {5, 6}, {6, -1}};
    for (const auto &[from, to] : rights)
        QTest::addRow("right %d", from) << right << from << to;
    // Left from 4 or 5 goes to 2, the lowest tile of the column to its left.
    const QList<std::pair<int, int>> lefts{{6, 3}, {3, 1}, {1, 0}, {2, 0}, {4, 2}, {5, 2}, {0, -1}};
    for (const auto &[from, to] : lefts)
        QTest::addRow("left %d", from) << left << from << to;
    // Tab steps to the next index, whatever the columns, until tile 6.
    for (int from = 0; from < 6; ++from)
        QTest::addRow("tab %d", from) << tab << from << from + 1;
    QTest::addRow("tab 6 stays") << tab << 6 << -1;
}

void SettingScreenStateTest::keyTarget()
{
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    QCOMPARE(SettingScreenState::keyTarget(key, from), to);

    // Through the screen: a key without a move keeps the selection where it is.
    SettingScreenState state;
    state.hover(from);
    QSignalSpy focus(&state, &SettingScreenState::focusRequested);
    // keyPressed reports the key as handled even when the table gives -1.
    QVERIFY(state.keyPressed(key, from));
    // With no target the selection stays on from.
    QCOMPARE(state.focusedIndex(), to >= 0 ? to : from);
    // focusRequested fires once whether or not the selection moved.
    QCOMPARE(focus.count(), 1);
}

void SettingScreenStateTest::firstKeySelectsTheFirstTile_data()
{
    QTest::addColumn<int>("key");
    QTest::addRow("down") << int(Qt::Key_Down);
    QTest::addRow("up") << int(Qt::Key_Up);
    QTest::addRow("right") << int(Qt::Key_Right);
    QTest::addRow("left") << int(Qt::Key_Left);
    QTest::addRow("tab") << int(Qt::Key_Tab);
}

// With nothing focused (-1), each of the five keys selects tile 0, not the tile its table would
// give.
void SettingScreenStateTest::firstKeySelectsTheFirstTile()
{
    QFETCH(int, key);
    SettingScreenState state;
    QCOMPARE(state.focusedIndex(), -1);
    QVERIFY(state.keyPressed(key, -1));
    QCOMPARE(state.focusedIndex(), 0);
}

void SettingScreenStateTest::enterOpensTheFocusedTileOnly()
{
    SettingScreenState state;
    QmlAppShell &shell = m_bootstrap->shell();
    QSignalSpy dialogs(&shell, &QmlAppShell::dialogRequested);
    QSignalSpy pops(&shell, &QmlAppShell::popRequested);
    // Return with no tile focused opens nothing, yet still counts as handled.
    QVERIFY(state.keyPressed(Qt::Key_Return, -1));
    QCOMPARE(dialogs.count(), 0);
    QVERIFY(state.keyPressed(Qt::Key_Enter, 1));
    QCOMPARE(dialogs.count(), 1);
    // dialogRequested carries the dialog's id, its type and a map of options, here titled "User
    // Account".
    const QVariantMap account = dialogs.at(0).at(2).toMap();
    QCOMPARE(account.value("title").toString(), QStringLiteral("User Account"));
    QVERIFY(state.keyPressed(Qt::Key_Return, 6));
    QCOMPARE(dialogs.count(), 2);
    // Tile 6 opens a "yesno" dialog.
    QCOMPARE(dialogs.at(1).at(1).toString(), QStringLiteral("yesno"));
    QVERIFY(state.keyPressed(Qt::Key_Escape, 6));
    QCOMPARE(pops.count(), 1);
    // The shell is shared, so the dialogs opened here are closed before later cases spy on it.
    for (const auto &dialog : dialogs)
        shell.closeDialog(dialog.at(0).toInt());
}

// Checks run in order and stop at the first failure: "all empty" reports only the current PIN, and
// "no new" only the new one, though its confirmation is set.
void SettingScreenStateTest::pinChecks_data()
{
    QTest::addColumn<QStringList>("pins"); // current, new, confirmation
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("invalid");
    QTest::addRow("all empty") << QStringList{"", "", ""} << "current_password_is_required"
                               << QStringList{"current"};
    QTest::addRow("wrong current") << QStringList{"1111", "2", "2"} << "current_password_does_not_match"
                                   << QStringList{"current"};
    // The current PIN is compared exactly; a trailing space makes it wrong.
    QTest::addRow("current with a space")
        << QStringList{"7391 ", "2", "2"} << "current_password_does_not_match" << QStringList{"current"};
    QTest::addRow("no new") << QStringList{"7391", "", "2"} << "new_password_is_required"
                            << QStringList{"new"};
    QTest::addRow("no confirmation") << QStringList{"7391", "2", ""} << "password_confirm_is_required"
                                     << QStringList{"confirm"};
    // A mismatch marks both the new PIN and its confirmation.
    QTest::addRow("different") << QStringList{"7391", "12", "13"} << "password_not_match"
                               << QStringList{"new", "confirm"};
    QTest::addRow("good") << QStringList{"7391", "1", "1"} << "" << QStringList{};
}

void SettingScreenStateTest::pinChecks()
{
    QFETCH(QStringList, pins);
    QFETCH(QString, key);
    QFETCH(QStringList, invalid);
    // The first argument is the stored code that the current PIN is checked against.
    const PinCheck check = SettingScreenState::checkPin(QStringLiteral("7391"), pins[0], pins[1], pins[2]);
    QCOMPARE(check.key, key);
    QCOMPARE(check.invalid, invalid);
    // A missing confirmation falls back to the text "PIN code is required".
    if (key == QStringLiteral("password_confirm_is_required"))
        QCOMPARE(check.fallback, QStringLiteral("PIN code is required"));
}

void SettingScreenStateTest::pinChangeStoresTheNewCode()
{
    UtilRepository &util = m_fixture->get<UtilRepository>();
    // An empty stored lock code makes getLockCode return "7391" below.
    m_fixture->get<StorageRepository>().saveCoreData(QStringLiteral("lock-code"), QString());
    SettingScreenState state;
    QSignalSpy toasts(m_bootstrap->shell().toasts(), &ToastQueue::shown);
    // Nothing is stored while a check fails; the default code is accepted as the current one.
    QCOMPARE(state.changeLockCode(QStringLiteral("7391"), QStringLiteral("55"), QString()),
             QStringList{QStringLiteral("confirm")});
    QCOMPARE(util.getLockCode(), QStringLiteral("7391"));
    // Once every check passes the new code is stored, so "7391" is no longer the current one in
    // the next call.
    QCOMPARE(state.changeLockCode(QStringLiteral("7391"), QStringLiteral("55"), QStringLiteral("55")),
             QStringList{});
    QCOMPARE(util.getLockCode(), QStringLiteral("55"));
    QCOMPARE(state.changeLockCode(QStringLiteral("7391"), QStringLiteral("1"), QStringLiteral("1")),
             QStringList{QStringLiteral("current")});
    QTRY_VERIFY(!toasts.isEmpty());
    // The first toast shown carries the same text as checkPin's fallback for a missing
    // confirmation.
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("PIN code is required"));
    // The lock code is emptied again for the other cases.
    m_fixture->get<StorageRepository>().saveCoreData(QStringLiteral("lock-code"), QString());
}

void SettingScreenStateTest::languageDialogHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    QTest::addRow("one") << 1 << 100;
    QTest::addRow("three") << 3 << 200;
    // Nine and twelve both give 500: the height stops growing by nine entries.
    QTest::addRow("nine") << 9 << 500;
    QTest::addRow("twelve") << 12 << 500;
}

void SettingScreenStateTest::languageDialogHeight()
{
    QFETCH(int, count);
    QFETCH(int, height);
    QCOMPARE(SettingScreenState::languageDialogHeight(count), height);
}

void SettingScreenStateTest::lockedIdsRoundTrip()
{
    StorageRepository &storage = m_fixture->openBoxes(QStringLiteral("p1"));
    SettingScreenState state;
    // The list shared by every kind in earlier versions is what each dialog opens on.
    storage.saveStringData(QStringLiteral("locked-channels"), QStringLiteral(",7"));
    // Kinds 0, 1 and 2 are channels, movies and series, as the asserts below show.
    for (int kind : {0, 1, 2})
        QCOMPARE(state.lockedIds(kind), (QStringList{QString(), QStringLiteral("7")}));
    // Live category 7 shown again and "Kids, Family" hidden: the movie and series lists keep 7.
    state.saveLockedIds(0, {QStringLiteral("Kids, Family")});
    QCOMPARE(storage.getLockedCategories(ContentsType::channel), QStringList{QStringLiteral("Kids, Family")});
    QCOMPARE(state.lockedIds(0), QStringList{QStringLiteral("Kids, Family")});
    // Saving the channel list leaves the movie and series lists still holding the older list's 7.
    QVERIFY(storage.getLockedCategories(ContentsType::movie).contains(QStringLiteral("7")));
    QVERIFY(storage.getLockedCategories(ContentsType::series).contains(QStringLiteral("7")));
    // Saving movies touches only the movie list.
    state.saveLockedIds(1, {QStringLiteral("7")});
    QCOMPARE(storage.getLockedCategories(ContentsType::movie), QStringList{QStringLiteral("7")});
    QCOMPARE(storage.getLockedCategories(ContentsType::channel), QStringList{QStringLiteral("Kids, Family")});
    // Saving with nothing ticked shows every category of that kind again.
    state.saveLockedIds(0, {});
    QVERIFY(storage.getLockedCategories(ContentsType::channel).isEmpty());
    QCOMPARE(storage.getLockedCategories(ContentsType::movie), QStringList{QStringLiteral("7")});
    // Every list this case wrote is emptied for later cases.
    for (ContentsType type : {ContentsType::channel, ContentsType::movie, ContentsType::series})
        storage.saveStringData(StorageRepository::lockedCategoriesKey(type), QString());
    storage.saveStringData(QStringLiteral("locked-channels"), QString());
}

void SettingScreenStateTest::clearCacheKeepsThePinAndSaysWhatFailed_data()
{
    QTest::addColumn<QStringList>("playlists");
    QTest::addColumn<bool>("cleared");
    QTest::addRow("every box cleared") << QStringList{"p1", "p2"} << true;
    // The id "a/b" names a box that cannot be opened, so clearing fails for it while the others
    // are still cleared.
    QTest::addRow("a box that cannot be opened") << QStringList{"p1", "a/b", "p2"} << false;
}

void SettingScreenStateTest::clearCacheKeepsThePinAndSaysWhatFailed()
{
    QFETCH(QStringList, playlists);
    QFETCH(bool, cleared);
    StorageRepository &storage = m_fixture->openBoxes(QStringLiteral("p1"));
    PlayListModels models;
    for (const QString &id : playlists) {
        PlayListModel model;
        model.id = id;
        model.url = QStringLiteral("http://127.0.0.1:1/list.m3u");
        models << model;
    }
    PlayListBloc &bloc = m_fixture->get<PlayListBloc>();
    // updatePlayList is asynchronous; QTRY waits until the bloc holds the exact list.
    bloc.updatePlayList(models);
    QTRY_COMPARE(bloc.state().playlists.value_or(PlayListModels{}), models);
    storage.saveCoreData(QStringLiteral("lock-code"), QStringLiteral("2580"));
    storage.saveStringData(QStringLiteral("favorite-movies"), QStringLiteral("4"));

    QmlAppShell &shell = m_bootstrap->shell();
    SettingScreenState state;
    QSignalSpy dialogs(&shell, &QmlAppShell::dialogRequested);
    QSignalSpy replaced(&shell, &QmlAppShell::replaceAllRequested);
    QSignalSpy toasts(shell.toasts(), &ToastQueue::shown);
    // Clearing asks first: one confirmation dialog, answered yes through dialogFinished.
    state.activate(SettingScreenState::clearCacheIndex);
    QCOMPARE(dialogs.count(), 1);
    shell.dialogFinished(dialogs.at(0).at(0).toInt(), true);

    if (cleared) {
        // On success the shell replaces every page with the splash screen and shows no toast; up
        // to 15 s are allowed.
        QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, 15000);
        QVERIFY(replaced.at(0).at(0).toString().contains(QStringLiteral("SplashScreen.qml")));
        QVERIFY(toasts.isEmpty());
    } else {
        // On failure the clearFailedMessage toast appears and no page replacement happens.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(toasts.cbegin(), toasts.cend(),
                                             [](const QList<QVariant> &toast) {
                                                 return toast.at(0).toString() ==
                                                        SettingScreenState::clearFailedMessage();
                                             }),
                                 15000);
        QCOMPARE(replaced.count(), 0);
    }
    // What could be cleared is gone; the PIN stays.
    QCOMPARE(storage.getStringData(QStringLiteral("favorite-movies")), QString());
    QCOMPARE(m_fixture->get<UtilRepository>().getLockCode(), QStringLiteral("2580"));
    // The lock code is reset so later cases see the default again.
    storage.saveCoreData(QStringLiteral("lock-code"), QString());
}

QTEST_MAIN(SettingScreenStateTest)
#include "tst_setting_screen_state.moc"
