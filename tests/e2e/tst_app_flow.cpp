// Boots the real interface offscreen against the local provider and drives it like a user.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

class AppFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void splashShowsTheDeviceThenHome();
    void homeKeyboardFollowsTheChains();
    void hoverSelectsATile();
    void guardedTileOpensOnceAndComesBack();
    void toastPlacement();
    void pinPromptChecksTheCode();
    void pinPromptWithAStoredCode();
    void lateHoverKeepsTheDialogFocus();
    void progressOverlay();
    void exitDialogNoThenYes();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }
    QQuickItem *waitFor(const QString &name, int timeoutMs = 10000) const
    {
        return m_app.waitFor(name, timeoutMs);
    }
    QString textOf(const QString &name) const { return m_app.textOf(name); }
    void shoot(const QString &name) const { QVERIFY(m_app.shoot(name)); }
    void pressKey(Qt::Key key) { m_app.pressKey(key); }
    void click(QQuickItem *item) { QVERIFY(m_app.click(item)); }
    void typeText(const QString &text) { m_app.typeText(text); }
    int focusedIndex() const;
    QQuickItem *homeButton(int index) const;

    AppDriver m_app;
    // Shorthands for what the driver started.
    ProviderProcess &m_provider{m_app.provider()};
    QQuickWindow *m_window{nullptr};
    TestRegistry *m_fixture{nullptr};
    AppBootstrap *m_bootstrap{nullptr};
};

int AppFlowTest::focusedIndex() const
{
    QObject *state = find(QStringLiteral("homeScreen"))->findChild<QObject *>(QStringLiteral("homeState"));
    return state ? state->property("focusedIndex").toInt() : -2;
}

QQuickItem *AppFlowTest::homeButton(int index) const
{
    return find(QStringLiteral("homeButton%1").arg(index));
}

void AppFlowTest::initTestCase()
{
    QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
    m_window = m_app.window();
    m_fixture = &m_app.fixture();
    m_bootstrap = &m_app.bootstrap();
}

void AppFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void AppFlowTest::cleanup()
{
    // A failed case must not leave its dialog over the next one.
    if (!QTest::currentTestFailed())
        return;
    m_app.closeAllDialogs();
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_lock")) && !find(QStringLiteral("dialog_yesno")),
                             5000);
}

void AppFlowTest::splashShowsTheDeviceThenHome()
{
    QVERIFY(find(QStringLiteral("splashScreen")));
    // A first start: nothing stored yet, so the device block waits for the device record.
    QQuickItem *block = m_app.find(QStringLiteral("deviceBlock"), true);
    if (!m_fixture->get<UtilRepository>().session().deviceKey.isEmpty())
        QSKIP("the device record arrived before the first check");
    QVERIFY(block && !block->isVisible());
    shoot(QStringLiteral("splash"));

    QQuickItem *shown = waitFor(QStringLiteral("deviceBlock"), 20000);
    QVERIFY(shown);
    QQuickItem *address = find(QStringLiteral("deviceAddressLine"));
    QVERIFY(address->property("text").toString().startsWith(QStringLiteral("Mac Address : ")));
    shoot(QStringLiteral("splash_device"));

    // The playlist repository hands over to the home screen 5 s after the load started.
    QSignalSpy replaced(&m_bootstrap->shell(), &QmlAppShell::replaceAllRequested);
    QTRY_COMPARE_WITH_TIMEOUT(replaced.count(), 1, 30000);
    QVERIFY(waitFor(QStringLiteral("homeScreen"), 10000));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("splashScreen")), 5000);
    QCOMPARE(focusedIndex(), -1);
    shoot(QStringLiteral("home"));
}

void AppFlowTest::homeKeyboardFollowsTheChains()
{
    QVERIFY(find(QStringLiteral("homeScreen")));
    struct Move
    {
        Qt::Key key;
        int to;
    };
    // The first key only focuses Live TV; then the chains of the tables.
    const Move moves[] = {{Qt::Key_Down, 0},  {Qt::Key_Down, 0},  {Qt::Key_Right, 1}, {Qt::Key_Down, 3},
                          {Qt::Key_Right, 4}, {Qt::Key_Up, 2},    {Qt::Key_Up, 5},    {Qt::Key_Right, 6},
                          {Qt::Key_Right, 7}, {Qt::Key_Right, 7}, {Qt::Key_Down, 2},  {Qt::Key_Left, 1},
                          {Qt::Key_Left, 0},  {Qt::Key_Tab, 1},   {Qt::Key_Tab, 2},   {Qt::Key_Tab, 3}};
    for (const Move &move : moves) {
        pressKey(move.key);
        QCOMPARE(focusedIndex(), move.to);
        // The keyboard focus follows after the short focus delay.
        QTRY_VERIFY_WITH_TIMEOUT(homeButton(move.to)->hasActiveFocus(), 5000);
    }
    shoot(QStringLiteral("home_selected"));
}

void AppFlowTest::hoverSelectsATile()
{
    QQuickItem *tile = homeButton(4);
    QVERIFY(tile);
    const QPointF centre = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2));
    QTest::mouseMove(m_window, centre.toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(focusedIndex(), 4, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(tile->hasActiveFocus(), 5000);
}

void AppFlowTest::guardedTileOpensOnceAndComesBack()
{
    QQuickItem *movies = homeButton(1);
    QVERIFY(movies);
    QSignalSpy pushes(&m_bootstrap->shell(), &QmlAppShell::pushRequested);
    // Two quick clicks, as a double click sends them: the second must not open it again.
    const QPoint centre = movies->mapToScene(QPointF(movies->width() / 2, movies->height() / 2)).toPoint();
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre);
    QVERIFY(waitFor(QStringLiteral("movieScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("homeScreen")), 5000);
    click(find(QStringLiteral("backBtn")));
    QVERIFY(waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("movieScreen")), 5000);
    // Only one screen was opened, and the route is free again.
    QCOMPARE(pushes.count(), 1);
    QVERIFY(!m_bootstrap->shell().isOpen(QmlAppShell::Movies));
}

void AppFlowTest::toastPlacement()
{
    UtilRepository &util = m_fixture->get<UtilRepository>();
    util.showToast(QStringLiteral("Playlist added"));
    QQuickItem *toast = waitFor(QStringLiteral("toast"));
    QCOMPARE(toast->width(), 300.0);
    QCOMPARE(toast->x(), (1280.0 - 300.0) / 2);
    // Lower edge 30 below the middle of the 720-pixel window.
    QCOMPARE(toast->y() + toast->height(), 390.0);
    shoot(QStringLiteral("toast"));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("toast")), 5000);

    util.showToast(QStringLiteral("Wide notice"), 500, 40);
    toast = waitFor(QStringLiteral("toast"));
    QCOMPARE(toast->width(), 500.0);
    QCOMPARE(toast->y() + toast->height(), 720.0 - 40.0);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("toast")), 5000);
}

void AppFlowTest::pinPromptChecksTheCode()
{
    // A session in which no PIN was entered yet.
    m_fixture->get<ParentalLock>().relock();
    int unlocked = 0;
    m_fixture->get<UtilRepository>().showLockAlert([&unlocked] { ++unlocked; });
    QVERIFY(waitFor(QStringLiteral("dialog_lock")));
    QQuickItem *input = waitFor(QStringLiteral("pinInput"));
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);

    // A leading zero added: the field keeps four characters, "0739", which is wrong.
    typeText(QStringLiteral("07391"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("0739"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!textOf(QStringLiteral("pinError")).isEmpty(), 5000);
    QCOMPARE(input->property("text").toString(), QString());
    // The emptied field has the keyboard again, for the next try.
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    QCOMPARE(unlocked, 0);
    shoot(QStringLiteral("dialog_pin_error"));

    // A click gives the field the focus back; a second wrong try, then the default PIN.
    click(input);
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    typeText(QStringLiteral("1111"));
    click(find(QStringLiteral("pinOkButton")));
    QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), QString(), 5000);
    click(input);
    typeText(QStringLiteral("7391"));
    click(find(QStringLiteral("pinOkButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_lock")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(unlocked, 1, 5000);
    QTest::qWait(200);
    QCOMPARE(unlocked, 1);
}

void AppFlowTest::pinPromptWithAStoredCode()
{
    m_fixture->get<ParentalLock>().relock();
    StorageRepository &storage = m_fixture->get<StorageRepository>();
    storage.saveCoreData(QStringLiteral("lock-code"), QStringLiteral("739"));
    int unlocked = 0;
    m_fixture->get<UtilRepository>().showLockAlert([&unlocked] { ++unlocked; });
    QQuickItem *input = waitFor(QStringLiteral("pinInput"));
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    // The stored code with a trailing space is not the stored code.
    typeText(QStringLiteral("739 "));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!textOf(QStringLiteral("pinError")).isEmpty(), 5000);
    // Escape closes the prompt without unlocking.
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_lock")), 5000);

    // The default PIN no longer opens it; the stored one does, and a click outside cancels.
    m_fixture->get<UtilRepository>().showLockAlert([&unlocked] { ++unlocked; });
    input = waitFor(QStringLiteral("pinInput"));
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    typeText(QStringLiteral("7391"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!textOf(QStringLiteral("pinError")).isEmpty(), 5000);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(20, 700));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_lock")), 5000);
    QCOMPARE(unlocked, 0);

    m_fixture->get<UtilRepository>().showLockAlert([&unlocked] { ++unlocked; });
    input = waitFor(QStringLiteral("pinInput"));
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    typeText(QStringLiteral("739"));
    shoot(QStringLiteral("dialog_pin"));
    pressKey(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(unlocked, 1, 5000);
    storage.saveCoreData(QStringLiteral("lock-code"), QString());
}

void AppFlowTest::lateHoverKeepsTheDialogFocus()
{
    // A hover that reaches the home screen just before a dialog opens asks for the tile's focus
    // a moment later; by then the dialog holds the keyboard and keeps it.
    QQuickItem *home = find(QStringLiteral("homeScreen"));
    QVERIFY(home);
    QObject *state = home->findChild<QObject *>(QStringLiteral("homeState"));
    const int before = focusedIndex();
    const int hovered = before == 2 ? 1 : 2;
    m_fixture->get<ParentalLock>().relock();
    const DialogHandle handle = m_fixture->get<UtilRepository>().showLockAlert([] {});
    QQuickItem *input = waitFor(QStringLiteral("pinInput"));
    QVERIFY(input);
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    QVERIFY(QMetaObject::invokeMethod(state, "hover", Q_ARG(int, hovered)));
    QCOMPARE(focusedIndex(), hovered);
    QObject *delayed = home->findChild<QObject *>(QStringLiteral("homeFocusDelay"));
    QVERIFY(delayed);
    QTRY_VERIFY_WITH_TIMEOUT(!delayed->property("running").toBool(), 5000);
    QVERIFY(input->hasActiveFocus());
    typeText(QStringLiteral("1"));
    QCOMPARE(input->property("text").toString(), QStringLiteral("1"));
    m_fixture->get<UtilRepository>().closeDialog(handle);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_lock")), 5000);
}

void AppFlowTest::progressOverlay()
{
    UtilRepository &util = m_fixture->get<UtilRepository>();
    util.showProgressing();
    QVERIFY(waitFor(QStringLiteral("dialog_progress")));
    shoot(QStringLiteral("dialog_progress"));
    util.closeDialog();
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_progress")), 5000);
}

void AppFlowTest::exitDialogNoThenYes()
{
    QQuickItem *home = waitFor(QStringLiteral("homeScreen"));
    QVERIFY(home);
    QObject *state = home->findChild<QObject *>(QStringLiteral("homeState"));
    QTRY_VERIFY_WITH_TIMEOUT(home->hasActiveFocus(), 5000);

    pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(QStringLiteral("dialog_yesno")));
    QCOMPARE(find(QStringLiteral("dialogTitle"))->property("text").toString(), QStringLiteral("Exit"));
    QVERIFY(state->property("exitRequested").toBool());
    shoot(QStringLiteral("dialog_exit"));

    // "Cancel" closes the question and clears the request.
    click(find(QStringLiteral("cancelButton")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_yesno")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!state->property("exitRequested").toBool(), 5000);
    QVERIFY(!m_app.exitCode());

    // A click on the barrier dismisses it the same way.
    QTRY_VERIFY_WITH_TIMEOUT(home->hasActiveFocus(), 5000);
    pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(QStringLiteral("dialog_yesno")));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_yesno")), 5000);
    QVERIFY(!m_app.exitCode());

    QTRY_VERIFY_WITH_TIMEOUT(home->hasActiveFocus(), 5000);
    pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(QStringLiteral("dialog_yesno")));
    click(find(QStringLiteral("okButton")));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.exitCode().has_value(), 5000);
    QCOMPARE(*m_app.exitCode(), 0);
}

QTEST_MAIN(AppFlowTest)
#include "tst_app_flow.moc"
