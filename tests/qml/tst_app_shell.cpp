// The shell in the real window: routes and their guard, dialogs with results and handles,
// notices with options, from C++ and from QML.
#include "app/app_bootstrap.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/parental_lock.h"
#include "repositories/util/util_repository.h"
#include "shared/utils/wait_for.h"
#include "support/test_registry.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// All test functions share one engine, window and shell, built once in initTestCase; cleanup
// brings the shell back to the home screen after each function, so the functions do not depend on
// one another's order.
class AppShellTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void everyRouteOpensOnceUntilClosed_data();
    void everyRouteOpensOnceUntilClosed();
    void routeFromQmlTakesArgumentsAndReportsClosing();
    void homeTilesOpenTheirRoutes_data();
    void homeTilesOpenTheirRoutes();
    void resultReachesTheCppCaller_data();
    void resultReachesTheCppCaller();
    void resultAndPaddingFromQml();
    void dismissingRunsNoResultAction_data();
    void dismissingRunsNoResultAction();
    void progressClosesByItsHandleOnly();
    void progressWithoutHandleNeverClosesAnotherDialog();
    void toastOptions_data();
    void toastOptions();
    void progressStaysUntilItsRequestEnds();
    void yesNoWorksByKeyboard_data();
    void yesNoWorksByKeyboard();
    void lockPromptOpensTheSessionAndHoldsAfterFiveWrong();

private:
    QQuickItem *find(const QString &name) const;
    QQuickItem *currentScreen() const;
    // Until the navigation stack has finished its transition.
    void waitIdle();
    QObject *helper();
    void clickAt(QQuickItem *item);

    // Declared before the bootstrap and the engine, so it is destroyed after them and its
    // repositories outlive everything that uses them.
    std::unique_ptr<TestRegistry> m_fixture;
    std::unique_ptr<AppBootstrap> m_bootstrap;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<QObject> m_helper;
    // Returned by the bootstrap's load; this class never deletes it.
    QQuickWindow *m_window{nullptr};
    // Holds ResultContent.qml for the whole run; m_contentUrl is that file's URL.
    QTemporaryDir m_dir;
    QString m_contentUrl;
};

// Searches depth first in child order and returns the first item with that name whose visibility
// is on. A hidden match is skipped, but its children are still searched.
static QQuickItem *findIn(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findIn(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *AppShellTest::find(const QString &name) const
{
    return findIn(m_window->contentItem(), name);
}

QQuickItem *AppShellTest::currentScreen() const
{
    QObject *stack = m_window->findChild<QObject *>(QStringLiteral("navigationStack"));
    // Null when no navigationStack object is found among the window's children.
    return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
}

void AppShellTest::waitIdle()
{
    QObject *stack = m_window->findChild<QObject *>(QStringLiteral("navigationStack"));
    QVERIFY(stack);
    // The stack's busy property stays true while a transition is still running.
    QTRY_VERIFY_WITH_TIMEOUT(!stack->property("busy").toBool(), 5000);
}

void AppShellTest::clickAt(QQuickItem *item)
{
    QVERIFY(item);
    // The item's centre in scene coordinates, which are the window coordinates that mouseClick
    // takes.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

// A QML object calling the shell the way screens do.
QObject *AppShellTest::helper()
{
    // The object is made once and then reused, so its counters add up across every test that calls
    // it.
    if (m_helper)
        return m_helper.get();
    QQmlComponent component(m_engine.get());
    // openAlert passes contentPadding as [left, top, right, bottom]. For example, [1, 2, 3, 4] in
    // a 400-wide, 300-high dialog puts the content at (1, 52) with size 396 by 244.
    component.setData(R"(
        import QtQuick
        import QevPlayer
        QtObject {
            property var received
            property int results: 0
            property int dismissals: 0
            property int closings: 0
            function openAlert(url) {
                return Shell.alertDialog(url, { answer: { track: 2, name: "en" } }, "Pick", 300, 400, {
                    contentPadding: [1, 2, 3, 4],
                    onResult: value => { received = value; ++results },
                    onDismissed: () => ++dismissals
                })
            }
            function openScreen(screen) {
                return Shell.open(screen, { z: 42 }, () => ++closings)
            }
            function toast(message, options) {
                Shell.toast(message, options)
            }
        })",
                      QUrl());
    // create returns null when the QML has an error. The error is printed, and the QVERIFY on
    // helper() in initTestCase then fails.
    m_helper.reset(component.create());
    if (!m_helper)
        qWarning() << component.errorString();
    return m_helper.get();
}

void AppShellTest::initTestCase()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QVERIFY(m_dir.isValid());
    // A dialog content that finishes with its `answer`, or closes without one.
    QFile content(m_dir.filePath(QStringLiteral("ResultContent.qml")));
    QVERIFY(content.open(QIODevice::WriteOnly));
    content.write(R"(
        import QtQuick
        Item {
            objectName: "resultContent"
            property var dialog
            property var answer
            function pick() { dialog.finish(answer) }
            function leave() { dialog.close() }
        })");
    content.close();
    m_contentUrl = QUrl::fromLocalFile(content.fileName()).toString();

    m_fixture = std::make_unique<TestRegistry>();
    // Blocks until core storage is ready, before the bootstrap loads any QML that reads it.
    qev::waitFor(m_fixture->get<StorageRepository>().initCoreStorage());
    m_bootstrap = std::make_unique<AppBootstrap>(m_fixture->registry());
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = m_bootstrap->load(*m_engine, QmlAppShell::Home);
    QVERIFY2(m_window, qPrintable(m_bootstrap->loadErrors().join('\n')));
    // Expected values below are worked out for this 1280 by 720 size: the toast positions, and the
    // click at (20, 700) landing outside the dialog.
    m_window->resize(1280, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(find(QStringLiteral("homeScreen")));
    QVERIFY(helper());
}

void AppShellTest::cleanup()
{
    // Back to the home screen with no dialog open.
    QmlAppShell &shell = m_bootstrap->shell();
    // No handles are known here, so every id from 1 to 999 is closed. A handle that names no open
    // dialog closes nothing, as progressClosesByItsHandleOnly shows.
    for (int id = 1; id < 1000; ++id)
        shell.closeDialog(id);
    QTRY_COMPARE_WITH_TIMEOUT(shell.openDialogs(), 0, 5000);
    shell.replaceWithHome();
    // Both conditions are waited for, because during a transition the old screen and the home
    // screen can be in the tree together.
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("homeScreen")) && !find(QStringLiteral("placeholderScreen")),
                             5000);
    waitIdle();
}

void AppShellTest::everyRouteOpensOnceUntilClosed_data()
{
    QTest::addColumn<QmlAppShell::Screen>("screen");
    // The title a placeholder shows; empty for a built screen, named by its object name.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("objectName");
    const QString placeholder = QStringLiteral("placeholderScreen");
    QTest::addRow("playlists") << QmlAppShell::Playlists << ""
                               << "playlistScreen";
    QTest::addRow("live") << QmlAppShell::Live << ""
                          << "channelsScreen";
    QTest::addRow("movies") << QmlAppShell::Movies << ""
                            << "movieScreen";
    QTest::addRow("series") << QmlAppShell::Series << ""
                            << "seriesScreen";
    QTest::addRow("replay") << QmlAppShell::Replay << ""
                            << "replyScreen";
    QTest::addRow("replay programmes") << QmlAppShell::ReplayProgrammes << ""
                                       << "replyProgramScreen";
    QTest::addRow("settings") << QmlAppShell::Settings << ""
                              << "settingScreen";
    QTest::addRow("detail") << QmlAppShell::Detail << ""
                            << "contentDetailScreen";
    QTest::addRow("player") << QmlAppShell::Player << ""
                            << "playerScreen";
    QTest::addRow("channel player") << QmlAppShell::ChannelPlayer << ""
                                    << "channelPlayerScreen";
}

void AppShellTest::everyRouteOpensOnceUntilClosed()
{
    QFETCH(QmlAppShell::Screen, screen);
    QFETCH(QString, title);
    QFETCH(QString, objectName);
    QmlAppShell &shell = m_bootstrap->shell();
    QSignalSpy pushes(&shell, &QmlAppShell::pushRequested);
    int closed = 0;

    // The second open of a route that is already open returns false and drops its callback. Had
    // that callback run, closed would end at 101 rather than the 1 expected below.
    QVERIFY(shell.open(screen, {}, [&closed] { ++closed; }));
    QVERIFY(!shell.open(screen, {}, [&closed] { closed += 100; }));
    // Only the first open emitted pushRequested.
    QCOMPARE(pushes.count(), 1);
    QVERIFY(shell.isOpen(screen));
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen()->objectName(), objectName, 5000);
    if (!title.isEmpty())
        QCOMPARE(currentScreen()->property("title").toString(), title);

    // The back button closes it; the route opens again afterwards.
    waitIdle();
    // The players show their back button only with their bars; Escape leaves them.
    if (QQuickItem *back = findIn(currentScreen(), QStringLiteral("backBtn")))
        clickAt(back);
    else
        QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 5000);
    QVERIFY(!shell.isOpen(screen));
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen()->objectName(), QStringLiteral("homeScreen"), 5000);
    // The route opens again once closed, and pushes a second time; cleanup takes it away again.
    QVERIFY(shell.open(screen));
    QCOMPARE(pushes.count(), 2);
}

void AppShellTest::routeFromQmlTakesArgumentsAndReportsClosing()
{
    QObject *qml = helper();
    QVariant opened;
    // The screen goes in as an int inside a QVariant, since the QML function takes an untyped
    // argument.
    QMetaObject::invokeMethod(qml, "openScreen", Q_RETURN_ARG(QVariant, opened),
                              Q_ARG(QVariant, int(QmlAppShell::Replay)));
    QVERIFY(opened.toBool());
    waitIdle();
    // A detail opened on top of it is another route: it opens.
    QVERIFY(m_bootstrap->shell().open(QmlAppShell::ReplayProgrammes));
    QMetaObject::invokeMethod(qml, "openScreen", Q_RETURN_ARG(QVariant, opened),
                              Q_ARG(QVariant, int(QmlAppShell::Replay)));
    QVERIFY(!opened.toBool());
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen()->objectName(), QStringLiteral("replyProgramScreen"), 5000);

    // The arguments reach the screen as its properties.
    m_bootstrap->shell().pop();
    QTRY_COMPARE_WITH_TIMEOUT(currentScreen()->objectName(), QStringLiteral("replyScreen"), 5000);
    // The z of 42 comes from the argument map that openScreen passed to Shell.open.
    QCOMPARE(currentScreen()->property("z").toDouble(), 42.0);
    QCOMPARE(qml->property("closings").toInt(), 0);
    m_bootstrap->shell().pop();
    // The closing callback runs only when Replay itself is popped, not when the screen on top of
    // it went.
    QTRY_COMPARE_WITH_TIMEOUT(qml->property("closings").toInt(), 1, 5000);
    QVERIFY(!m_bootstrap->shell().isOpen(QmlAppShell::Replay));
}

void AppShellTest::homeTilesOpenTheirRoutes_data()
{
    QTest::addColumn<int>("button");
    // A placeholder's title, or a built screen's object name.
    QTest::addColumn<QString>("title");
    QTest::addRow("live tv") << 0 << "channelsScreen";
    QTest::addRow("movies") << 1 << "movieScreen";
    QTest::addRow("replay") << 2 << "replyScreen";
    QTest::addRow("series") << 3 << "seriesScreen";
    QTest::addRow("playlists") << 4 << "playlistScreen";
    QTest::addRow("settings") << 6 << "settingScreen";
}

void AppShellTest::homeTilesOpenTheirRoutes()
{
    QFETCH(int, button);
    QFETCH(QString, title);
    QSignalSpy pushes(&m_bootstrap->shell(), &QmlAppShell::pushRequested);
    QQuickItem *tile = find(QStringLiteral("homeButton%1").arg(button));
    // A double click opens one screen.
    clickAt(tile);
    clickAt(tile);
    // Placeholder screens are told apart by their title, built screens by their object name.
    const auto shown = [this] {
        QQuickItem *screen = currentScreen();
        return screen->objectName() == QStringLiteral("placeholderScreen")
                   ? screen->property("title").toString()
                   : screen->objectName();
    };
    QTRY_COMPARE_WITH_TIMEOUT(shown(), title, 5000);
    // Two clicks still make one push, because an open route refuses a second open.
    QCOMPARE(pushes.count(), 1);
}

void AppShellTest::resultReachesTheCppCaller_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QList<int>>("padding");
    // Padding values go left, top, right, bottom. For 5, 6, 7, 8 the content starts at (5, 56) and
    // measures 400-5-7=388 wide by 300-50-6-8=236 high.
    QTest::addRow("index, default margins") << QVariant(3) << QList<int>{15, 30, 15, 20};
    QTest::addRow("text, own margins") << QVariant(QStringLiteral("fr")) << QList<int>{5, 6, 7, 8};
}

void AppShellTest::resultReachesTheCppCaller()
{
    QFETCH(QVariant, answer);
    QFETCH(QList<int>, padding);
    QmlAppShell &shell = m_bootstrap->shell();
    QList<QVariant> results;
    bool closedBeforeResult = false;
    // The two numbers are height 300 and width 400, as the checks of the body's width and the
    // content's height below show.
    AlertDialogRequest request{
        m_contentUrl, {{QStringLiteral("answer"), answer}}, QStringLiteral("Track"), 300, 400};
    request.contentPadding = DialogPadding{padding[0], padding[1], padding[2], padding[3]};
    request.resultAction = [&](const QVariant &value) {
        // Records whether the content had already left the tree when the result arrived, so the
        // check below proves the dialog closes before the result action runs.
        closedBeforeResult = !find(QStringLiteral("resultContent"));
        results << value;
    };
    const DialogHandle handle = shell.showAlertDialog(request);
    QVERIFY(handle > 0);

    QQuickItem *content = nullptr;
    // The assignment inside the condition keeps the item that was found for use below.
    QTRY_VERIFY_WITH_TIMEOUT((content = find(QStringLiteral("resultContent"))), 5000);
    QQuickItem *body = find(QStringLiteral("dialog_alert"));
    // Waits for the body's width, since its layout can lag behind the content appearing.
    QTRY_COMPARE_WITH_TIMEOUT(body->width(), 400.0, 5000);
    const QPointF at = content->mapToItem(body, QPointF(0, 0));
    // Below the 50-pixel header, inside the margins.
    QCOMPARE(at, QPointF(padding[0], 50 + padding[1]));
    QCOMPARE(content->width(), 400.0 - padding[0] - padding[2]);
    QCOMPARE(content->height(), 300.0 - 50 - padding[1] - padding[3]);

    // pick calls dialog.finish with the content's answer property.
    QMetaObject::invokeMethod(content, "pick");
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), 1, 5000);
    QCOMPARE(results.at(0), answer);
    QVERIFY(closedBeforeResult);
    QVERIFY(!shell.isDialogOpen(handle));
}

void AppShellTest::resultAndPaddingFromQml()
{
    QObject *qml = helper();
    QVariant handle;
    QMetaObject::invokeMethod(qml, "openAlert", Q_RETURN_ARG(QVariant, handle),
                              Q_ARG(QVariant, m_contentUrl));
    QVERIFY(handle.toInt() > 0);
    QQuickItem *content = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((content = find(QStringLiteral("resultContent"))), 5000);
    QQuickItem *body = find(QStringLiteral("dialog_alert"));
    QTRY_COMPARE_WITH_TIMEOUT(body->width(), 400.0, 5000);
    QCOMPARE(content->mapToItem(body, QPointF(0, 0)), QPointF(1, 50 + 2));
    QCOMPARE(content->width(), 400.0 - 1 - 3);
    QCOMPARE(content->height(), 300.0 - 50 - 2 - 4);

    QMetaObject::invokeMethod(content, "pick");
    QTRY_COMPARE_WITH_TIMEOUT(qml->property("results").toInt(), 1, 5000);
    QVariant received = qml->property("received");
    // A JavaScript object stored in a var property may come out as a QJSValue, so it is converted
    // to a variant before it is read as a map.
    if (received.metaType() == QMetaType::fromType<QJSValue>())
        received = received.value<QJSValue>().toVariant();
    const QVariantMap answer = received.toMap();
    QCOMPARE(answer.value(QStringLiteral("track")).toInt(), 2);
    QCOMPARE(answer.value(QStringLiteral("name")).toString(), QStringLiteral("en"));
    // Finishing with a result does not also run onDismissed.
    QCOMPARE(qml->property("dismissals").toInt(), 0);
    QVERIFY(!m_bootstrap->shell().isDialogOpen(handle.toInt()));
}

void AppShellTest::dismissingRunsNoResultAction_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("content closes") << "content";
    QTest::addRow("escape") << "escape";
    QTest::addRow("click outside") << "outside";
    QTest::addRow("by handle") << "handle";
}

void AppShellTest::dismissingRunsNoResultAction()
{
    QFETCH(QString, how);
    QmlAppShell &shell = m_bootstrap->shell();
    int results = 0;
    int dismissals = 0;
    AlertDialogRequest request{
        m_contentUrl, {{QStringLiteral("answer"), 1}}, QStringLiteral("Track"), 300, 400};
    request.resultAction = [&results](const QVariant &) { ++results; };
    request.dismissAction = [&dismissals] { ++dismissals; };
    const DialogHandle handle = shell.showAlertDialog(request);
    QQuickItem *content = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((content = find(QStringLiteral("resultContent"))), 5000);
    if (how == QLatin1String("content"))
        QMetaObject::invokeMethod(content, "leave");
    else if (how == QLatin1String("escape"))
        QTest::keyClick(m_window, Qt::Key_Escape);
    else if (how == QLatin1String("outside"))
        QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(20, 700));
    else
        shell.closeDialog(handle);
    // Each of the four ways runs the dismiss action once and the result action never.
    QTRY_COMPARE_WITH_TIMEOUT(dismissals, 1, 5000);
    QVERIFY(!find(QStringLiteral("resultContent")));
    QCOMPARE(results, 0);
}

void AppShellTest::progressClosesByItsHandleOnly()
{
    QmlAppShell &shell = m_bootstrap->shell();
    // The progress dialog opens first and the question opens over it. Closing by handle must
    // remove the one underneath and leave the top one.
    const DialogHandle progress = shell.showProgressing();
    int yes = 0;
    const DialogHandle question = shell.showYesNoAlertDialog([&yes] { ++yes; }, QStringLiteral("Sure?"),
                                                             QStringLiteral("Question"), 250, 600);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("dialog_yesno")), 5000);
    QVERIFY(find(QStringLiteral("dialog_progress")));

    // The question on top stays open while the progress under it goes.
    shell.closeDialog(progress);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_progress")), 5000);
    // Gives a late wrong close 200 ms to happen before the question is checked.
    QTest::qWait(200);
    QVERIFY(find(QStringLiteral("dialog_yesno")));
    QVERIFY(shell.isDialogOpen(question));

    // A handle that has closed names nothing any more.
    shell.closeDialog(progress);
    QTest::qWait(200);
    QVERIFY(find(QStringLiteral("dialog_yesno")));
    QCOMPARE(yes, 0);
}

void AppShellTest::progressWithoutHandleNeverClosesAnotherDialog()
{
    // The utility repository's progress pair keeps no handle.
    UtilRepository &util = m_fixture->get<UtilRepository>();
    QmlAppShell &shell = m_bootstrap->shell();
    // Opened through the utility repository, which keeps no handle; its closeDialog may remove
    // only the progress overlay.
    util.showProgressing();
    const DialogHandle alert =
        shell.showAlertDialog(m_contentUrl, {}, QStringLiteral("On top"), 300, 400, {});
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("resultContent")), 5000);
    util.closeDialog();
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("dialog_progress")), 5000);
    QVERIFY(find(QStringLiteral("resultContent")));

    // With no progress overlay left, the call closes nothing.
    util.closeDialog();
    QTest::qWait(200);
    QVERIFY(find(QStringLiteral("resultContent")));
    QVERIFY(shell.isDialogOpen(alert));
}

void AppShellTest::toastOptions_data()
{
    QTest::addColumn<bool>("fromQml");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("bottomPadding");
    QTest::addColumn<qreal>("expectedWidth");
    QTest::addColumn<qreal>("expectedBottom");
    // Without a bottom padding the lower edge lies 30 below the middle of the 720-pixel window.
    QTest::addRow("C++ defaults") << false << -1 << -1 << 300.0 << 390.0;
    QTest::addRow("C++ options") << false << 500 << 40 << 500.0 << 680.0;
    QTest::addRow("QML defaults") << true << -1 << -1 << 300.0 << 390.0;
    QTest::addRow("QML width only") << true << 500 << -1 << 500.0 << 390.0;
    QTest::addRow("QML options") << true << 500 << 40 << 500.0 << 680.0;
}

void AppShellTest::toastOptions()
{
    QFETCH(bool, fromQml);
    QFETCH(int, width);
    QFETCH(int, bottomPadding);
    QFETCH(qreal, expectedWidth);
    QFETCH(qreal, expectedBottom);
    // Waits until any earlier row's toast is gone, so the toast found below is this row's own.
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("toast")), 5000);
    if (fromQml) {
        QVariantMap options;
        // A value of -1 leaves that option out of the map, so the shell's default applies.
        if (width > 0)
            options.insert(QStringLiteral("width"), width);
        if (bottomPadding >= 0)
            options.insert(QStringLiteral("bottomPadding"), bottomPadding);
        QMetaObject::invokeMethod(helper(), "toast", Q_ARG(QVariant, QVariant(QStringLiteral("Notice"))),
                                  Q_ARG(QVariant, QVariant(options)));
    } else if (width > 0) {
        m_bootstrap->shell().showToast(QStringLiteral("Notice"), ToastOptions{width, bottomPadding});
    } else {
        m_bootstrap->shell().showToast(QStringLiteral("Notice"));
    }
    QQuickItem *toast = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((toast = find(QStringLiteral("toast"))), 5000);
    QCOMPARE(toast->width(), expectedWidth);
    // Centred horizontally: for a width of 500, x is (1280 - 500) / 2 = 390.
    QCOMPARE(toast->x(), (1280.0 - expectedWidth) / 2);
    QCOMPARE(toast->y() + toast->height(), expectedBottom);
}

void AppShellTest::progressStaysUntilItsRequestEnds()
{
    QmlAppShell &shell = m_bootstrap->shell();
    const DialogHandle progress = shell.showProgressing();
    QObject *frame = nullptr;
    // Waits until the popup reports opened. Before that, Escape and the click would have no open
    // popup to test against.
    QTRY_VERIFY_WITH_TIMEOUT(
        (frame = m_window->contentItem()->findChild<QObject *>(QStringLiteral("dialogFrame_progress"))) &&
            frame->property("opened").toBool(),
        5000);
    // Neither Escape nor a click outside ends it; a close of the popup would start at once.
    QTest::keyClick(m_window, Qt::Key_Escape);
    // The top-left corner of the window, outside the dialog.
    QTest::mouseClick(m_window, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(frame->property("opened").toBool());
    QVERIFY(shell.isDialogOpen(progress));
    // Its caller ends it.
    shell.closeDialog(progress);
    QTRY_VERIFY_WITH_TIMEOUT(!shell.isDialogOpen(progress), 5000);
}

void AppShellTest::yesNoWorksByKeyboard_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("yes");
    // Ok starts with the focus. Tab or Right moves it to Cancel and Left moves it back, so only
    // the rows that end on Ok run the yes action.
    QTest::addRow("enter on ok") << QList<int>{Qt::Key_Return} << 1;
    QTest::addRow("space on ok") << QList<int>{Qt::Key_Space} << 1;
    QTest::addRow("tab to cancel, enter") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 0;
    QTest::addRow("right to cancel, left back, space")
        << QList<int>{Qt::Key_Right, Qt::Key_Left, Qt::Key_Space} << 1;
    QTest::addRow("escape") << QList<int>{Qt::Key_Escape} << 0;
}

void AppShellTest::yesNoWorksByKeyboard()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, yes);
    QmlAppShell &shell = m_bootstrap->shell();
    int yesRuns = 0;
    const DialogHandle question = shell.showYesNoAlertDialog(
        [&yesRuns] { ++yesRuns; }, QStringLiteral("Sure?"), QStringLiteral("Question"), 250, 450);
    // Ok has the keyboard when the question opens, with its focus mark.
    QTRY_VERIFY_WITH_TIMEOUT(
        find(QStringLiteral("okButton")) && find(QStringLiteral("okButton"))->hasActiveFocus(), 5000);
    // The focus mark is a border 2 pixels wide.
    QCOMPARE(
        find(QStringLiteral("okButton"))->property("border").value<QObject *>()->property("width").toInt(),
        2);
    for (int key : keys)
        QTest::keyClick(m_window, Qt::Key(key));
    QTRY_VERIFY_WITH_TIMEOUT(!shell.isDialogOpen(question), 5000);
    QCOMPARE(yesRuns, yes);
}

void AppShellTest::lockPromptOpensTheSessionAndHoldsAfterFiveWrong()
{
    QmlAppShell &shell = m_bootstrap->shell();
    ParentalLock &lock = m_fixture->get<ParentalLock>();
    qint64 now = 1000;
    // The lock reads time through this clock, so the test can move past the wait by changing now
    // instead of sleeping.
    lock.setClock([&now] { return now; });
    QVERIFY(!lock.isUnlocked());
    int unlocked = 0;
    const DialogHandle prompt = shell.showLockAlert(QStringLiteral("7391"), QStringLiteral("Parent control"),
                                                    [&unlocked] { ++unlocked; });
    QQuickItem *input = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((input = find(QStringLiteral("pinInput"))) && input->hasActiveFocus(), 5000);
    const auto enter = [this](const QString &pin) {
        // Each digit is sent as the character key it names.
        for (QChar c : pin)
            QTest::keyClick(m_window, c.toLatin1());
        QTest::keyClick(m_window, Qt::Key_Return);
    };
    // Four wrong PINs each give the plain error. The fifth, below, starts the 30 s wait.
    for (int i = 0; i < 4; ++i) {
        enter(QStringLiteral("1111"));
        // The field is emptied and keeps the keyboard for the next try.
        QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
        QCOMPARE(input->property("text").toString(), QString());
        QCOMPARE(find(QStringLiteral("pinError"))->property("text").toString(),
                 QStringLiteral("Please Introduce Correct PIN"));
    }
    enter(QStringLiteral("1111"));
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("pinError"))->property("text").toString().contains(u"30 s"),
                             5000);
    // The right PIN is held while the wait runs.
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    // Right PIN, but sent during the wait: the prompt stays open and the lock stays shut.
    enter(QStringLiteral("7391"));
    QVERIFY(shell.isDialogOpen(prompt));
    QCOMPARE(unlocked, 0);
    QVERIFY(!lock.isUnlocked());
    // Moving the clock forward by waitMs ends the wait without any real delay.
    now += ParentalLock::waitMs;
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), 5000);
    enter(QStringLiteral("7391"));
    QTRY_VERIFY_WITH_TIMEOUT(!shell.isDialogOpen(prompt), 5000);
    QCOMPARE(unlocked, 1);
    QVERIFY(lock.isUnlocked());

    // The rest of the session asks no more.
    QCOMPARE(shell.showLockAlert(QStringLiteral("7391"), QStringLiteral("Parent control"),
                                 [&unlocked] { ++unlocked; }),
             0);
    QCOMPARE(unlocked, 2);
    QCOMPARE(shell.openDialogs(), 0);
    // Swapped for a clock that captures nothing, because the lambda above refers to the local now,
    // which ends with this function.
    lock.setClock([] { return qint64(1); });
}

QTEST_MAIN(AppShellTest)
#include "tst_app_shell.moc"
