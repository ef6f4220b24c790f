// Replay driven like a user against the local provider's Xtream Codes account: the archived
// channels, a channel's guide by day, the keyboard in the guide, and a programme handed to the
// channel player in catch-up mode.
#include "app/app_bootstrap.h"
#include "app/toast_queue.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

class ReplayFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void archivedChannelToAProgramme();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }
    QQuickItem *waitFor(const QString &name, int timeoutMs = 10000) const
    {
        return m_app.waitFor(name, timeoutMs);
    }
    void shoot(const QString &name) const { QVERIFY(m_app.shoot(name)); }
    void click(QQuickItem *item) { QVERIFY(m_app.click(item)); }

    AppDriver m_app;
};

void ReplayFlowTest::initTestCase()
{
    QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
    QVERIFY(waitFor(QStringLiteral("homeScreen"), 30000));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.get<ContentBloc>().state().status == ContentProcessStatus::LOADED, 30000);
}

void ReplayFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void ReplayFlowTest::archivedChannelToAProgramme()
{
    click(find(QStringLiteral("homeButton2")));
    QQuickItem *screen = waitFor(QStringLiteral("replyScreen"));
    QVERIFY(screen);
    QVERIFY(waitFor(QStringLiteral("replyChannel0")));
    QCOMPARE(m_app.textOf(QStringLiteral("replyCategoryTitle")).isEmpty(), false);
    shoot(QStringLiteral("replay"));

    // The search narrows the grid.
    QObject *replyState = screen->findChild<QObject *>(QStringLiteral("replyState"));
    QObject *channels = replyState->property("channels").value<QObject *>();
    const int all = channels->property("count").toInt();
    QVERIFY(all > 0);
    QQuickItem *search = find(QStringLiteral("replySearch"));
    click(search);
    QTRY_VERIFY_WITH_TIMEOUT(search->property("input").value<QQuickItem *>()->hasActiveFocus(), 5000);
    m_app.typeText(QStringLiteral("zzzz"));
    QTRY_COMPARE_WITH_TIMEOUT(channels->property("count").toInt(), 0, 5000);
    click(find(QStringLiteral("searchClear")));
    QTRY_COMPARE_WITH_TIMEOUT(channels->property("count").toInt(), all, 5000);

    // The keyboard leaves the search for the categories, then the grid; Enter opens a channel:
    // its guide by day, today selected.
    m_app.pressKey(Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("replyCategory0"))->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("replyChannel0"))->hasActiveFocus(), 5000);
    shoot(QStringLiteral("replay_keyboard"));
    m_app.pressKey(Qt::Key_Return);
    QQuickItem *programmes = waitFor(QStringLiteral("replyProgramScreen"));
    QVERIFY(programmes);
    QObject *state = programmes->findChild<QObject *>(QStringLiteral("replyProgramState"));
    QTRY_VERIFY_WITH_TIMEOUT(state->property("loaded").toBool(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("replyScreen")), 5000);
    QVERIFY(waitFor(QStringLiteral("replyProgram0")));
    shoot(QStringLiteral("replay_programmes"));

    // The programme on air is marked live on every day's list. The guide's days run from
    // midnight, so just after midnight today may hold nothing that has gone by yet: the keyboard
    // walks back from today to the nearest day with an archive.
    QObject *list = state->property("programs").value<QObject *>();
    const auto rowWithBadge = [&](const QString &wanted) {
        for (int i = 0; i < list->property("count").toInt(); ++i) {
            QString badge;
            QMetaObject::invokeMethod(state, "badgeAt", Q_RETURN_ARG(QString, badge), Q_ARG(int, i));
            if (badge == wanted)
                return i;
        }
        return -1;
    };
    QVERIFY(rowWithBadge(QStringLiteral("live")) >= 0);

    QTRY_VERIFY_WITH_TIMEOUT(programmes->hasActiveFocus() || programmes->scopedFocusItem(), 5000);
    QVERIFY(!state->property("programColumn").toBool());
    while (rowWithBadge(QStringLiteral("archive")) < 0 && state->property("selectedDay").toInt() > 0) {
        const int day = state->property("selectedDay").toInt();
        m_app.pressKey(Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(state->property("selectedDay").toInt(), day - 1, 5000);
    }
    const int row = rowWithBadge(QStringLiteral("archive"));
    QVERIFY(row >= 0);

    // The keyboard: into the programmes, down to one with an archive, Enter.
    m_app.pressKey(Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(state->property("selectedProgram").toInt(), 0, 5000);
    QVERIFY(state->property("programColumn").toBool());
    for (int i = 0; i < row; ++i)
        m_app.pressKey(Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(state->property("selectedProgram").toInt(), row, 5000);
    QSignalSpy pushes(&m_app.shell(), &QmlAppShell::pushRequested);
    m_app.pressKey(Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(pushes.size(), 1, 5000);
    const QVariantMap properties = pushes.at(0).at(1).toMap();
    const QVariantMap arguments = QmlAppShell::isBuilt(QmlAppShell::ChannelPlayer)
                                      ? properties
                                      : properties.value(QStringLiteral("arguments")).toMap();
    QCOMPARE(arguments.value(QStringLiteral("kind")).toString(), QStringLiteral("program"));
    QCOMPARE(arguments.value(QStringLiteral("channelId")).toString(),
             state->property("channelId").toString());
    QCOMPARE(m_app.get<ContentBloc>().state().selectedProgramIndex, row);

    // Back from the player, then from the guide, then from Replay.
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("replyProgramScreen")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.shell().isOpen(QmlAppShell::ChannelPlayer), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(programmes->hasActiveFocus() || programmes->scopedFocusItem(), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(QStringLiteral("replyScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("replyProgramScreen")), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(QStringLiteral("homeScreen")));
}

QTEST_MAIN(ReplayFlowTest)
#include "tst_replay_flow.moc"
