// The live channels screen in the real app against the local provider.
#include "app_driver.h"
#include "blocs/content/content_bloc.h"

#include <QQuickItem>
#include <QtTest>

class LiveFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void liveScreenShowsTheCatalogue();
    void keyboardReachesTheChannels();
    void escapeLeavesForHome();

private:
    QObject *liveState() const;

    AppDriver m_app;
};

QObject *LiveFlowTest::liveState() const
{
    QQuickItem *screen = m_app.find(QStringLiteral("channelsScreen"));
    return screen ? screen->findChild<QObject *>(QStringLiteral("channelsState")) : nullptr;
}

void LiveFlowTest::initTestCase()
{
    QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen"), 60000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("splashScreen")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.get<ContentBloc>().state().status == ContentProcessStatus::LOADED, 60000);
}

void LiveFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void LiveFlowTest::liveScreenShowsTheCatalogue()
{
    QVERIFY(m_app.click(m_app.find(QStringLiteral("homeButton0"))));
    QVERIFY(m_app.waitFor(QStringLiteral("channelsScreen")));
    QObject *state = liveState();
    QVERIFY(state);
    // The first channel of "all" is selected at once.
    QTRY_VERIFY_WITH_TIMEOUT(state->property("hasChannel").toBool(), 10000);
    QVERIFY(m_app.waitFor(QStringLiteral("liveChannel0")));
    QVERIFY(!m_app.textOf(QStringLiteral("liveChannelName")).isEmpty());
    // The preview plays the first channel's live address at once.
    QObject *player = m_app.find(QStringLiteral("livePlayer"));
    QVERIFY(player);
    QObject *playerState = player->findChild<QObject *>(QStringLiteral("channelPlayerState"));
    QVERIFY(playerState);
    QTRY_VERIFY_WITH_TIMEOUT(playerState->property("playAddress").toString().contains(QStringLiteral("/live/")),
                             10000);
    m_app.shoot(QStringLiteral("live"));

    // A click on another channel selects it; a second click opens the full window.
    QQuickItem *second = m_app.find(QStringLiteral("liveChannel1"));
    QVERIFY(m_app.click(second));
    QTRY_COMPARE(state->property("selectedChannelIndex").toInt(), 1);
    QVERIFY(m_app.click(m_app.find(QStringLiteral("liveChannel1"))));
    QTRY_VERIFY(state->property("fullWindow").toBool());
    const QString address = playerState->property("playAddress").toString();
    m_app.shoot(QStringLiteral("live_full_window"));
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(state->property("listsShown").toBool());
    // Back in the lists, the same stream plays on without a new open.
    QCOMPARE(playerState->property("playAddress").toString(), address);
}

void LiveFlowTest::keyboardReachesTheChannels()
{
    QObject *state = liveState();
    QVERIFY(state);
    QTRY_VERIFY_WITH_TIMEOUT(m_app.find(QStringLiteral("channelsScreen"))->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Down);
    QCOMPARE(state->property("focusRegion").toInt(), 1);
    m_app.pressKey(Qt::Key_Down);
    m_app.pressKey(Qt::Key_Return);
    QTRY_COMPARE(state->property("selectedChannelIndex").toInt(), 2);
    m_app.pressKey(Qt::Key_Left);
    QCOMPARE(state->property("focusRegion").toInt(), 0);
    m_app.shoot(QStringLiteral("live_keyboard"));
}

void LiveFlowTest::escapeLeavesForHome()
{
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
    QTRY_COMPARE(m_app.get<ContentBloc>().state().selectedChannelCategoryIndex, 0);
}

QTEST_MAIN(LiveFlowTest)
#include "tst_live_flow.moc"
