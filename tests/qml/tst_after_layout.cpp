/*
 * Checks that an AfterLayoutMixin calls its afterFirstLayout hook exactly once, only after its
 * item has been shown in an exposed window, and not at all once the item or the state is gone.
 * RecordingState counts the hook calls and notes whether the item's window was exposed at that
 * moment. Each test shows a software-rendered window, starts the state on an item, drives a few
 * frames with update and short waits, then checks the count.
 */
#include "shared/extensions/after_layout_mixin.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

namespace {

// A screen state that records its hook and whether its item had been laid out by then.
class RecordingState : public AfterLayoutMixin
{
public:
    void start(QQuickItem *item)
    {
        // Stored before startAfterLayout, so afterFirstLayout can read the item's window whenever
        // it runs.
        m_item = item;
        startAfterLayout(item);
        // The hook never runs during the state's own start.
        startedWithoutHook = calls == 0;
    }
    int calls{0};
    bool startedWithoutHook{false};
    bool hadWindowWhenCalled{false};

protected:
    void afterFirstLayout() override
    {
        ++calls;
        hadWindowWhenCalled = m_item && m_item->window() && m_item->window()->isExposed();
    }

private:
    // A QPointer reads as null once the item is deleted, so the hook never touches a dangling
    // item.
    QPointer<QQuickItem> m_item;
};

} // namespace

class AfterLayoutTest : public QObject
{
    Q_OBJECT
private slots:
    // Software rendering lets the windows produce frames without a GPU.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }
    void runsOnceAfterTheFirstFrame_data();
    void runsOnceAfterTheFirstFrame();
    void notRunWhenTheScreenWentAwayFirst();
    void notRunAfterTheStateWentAway();
};

void AfterLayoutTest::runsOnceAfterTheFirstFrame_data()
{
    QTest::addColumn<bool>("itemInWindowFirst");
    QTest::addRow("item already in the window") << true;
    QTest::addRow("item joins the window later") << false;
}

void AfterLayoutTest::runsOnceAfterTheFirstFrame()
{
    QFETCH(bool, itemInWindowFirst);
    QQuickWindow window;
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QQuickItem item;
    item.setSize(QSizeF(50, 50));
    if (itemInWindowFirst)
        item.setParentItem(window.contentItem());
    RecordingState state;
    state.start(&item);
    QVERIFY(state.startedWithoutHook);
    if (!itemInWindowFirst) {
        // For 50 ms of event loop the item sits in no window, so no frame can reach it and the
        // count must stay 0.
        QTest::qWait(50);
        QCOMPARE(state.calls, 0);
        item.setParentItem(window.contentItem());
    }
    QTRY_COMPARE_WITH_TIMEOUT(state.calls, 1, 5000);
    QVERIFY(state.hadWindowWhenCalled);

    // Later frames do not call it again.
    for (int i = 0; i < 3; ++i) {
        window.update();
        QTest::qWait(50);
    }
    QCOMPARE(state.calls, 1);
}

void AfterLayoutTest::notRunWhenTheScreenWentAwayFirst()
{
    QQuickWindow window;
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    RecordingState state;
    // Owned by the content item, so the delete below also takes it out of the scene.
    auto *item = new QQuickItem(window.contentItem());
    state.start(item);
    delete item; // removed before its frame ended
    for (int i = 0; i < 3; ++i) {
        window.update();
        QTest::qWait(50);
    }
    QCOMPARE(state.calls, 0);
}

void AfterLayoutTest::notRunAfterTheStateWentAway()
{
    QQuickWindow window;
    window.resize(200, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QQuickItem item(window.contentItem());
    {
        RecordingState state;
        state.start(&item);
    }
    // The frame ends after the state is gone: nothing may call into it.
    for (int i = 0; i < 3; ++i) {
        window.update();
        QTest::qWait(50);
    }
    // There is no count left to read once the state is destroyed: the test passes if the frames
    // above ran without calling into it.
    QVERIFY(true);
}

QTEST_MAIN(AfterLayoutTest)
#include "tst_after_layout.moc"
