// Scheduling recordings by keys in the real app against the local provider: R on a programme to
// come in the TV guide grid marks it and keeps it in the playlist's box, R again takes it off; in
// the live screen R on a focused programme line does the same, while the preview's own
// recording stays off.
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "guide/guide_grid_state.h"
#include "platform/mpv/mpv_player.h"
#include "repositories/recording/recording_schedule.h"
#include "repositories/recording/stream_recorder.h"
#include "repositories/storage/storage_repository.h"

#include <QQuickItem>
#include <QtTest>

class ScheduleFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void scheduleFromTheGuideAndTheLiveScreen();

private:
    QString stored()
    {
        return m_app.get<StorageRepository>().getStringData(QStringLiteral("scheduled_recordings"));
    }

    AppDriver m_app;
};

void ScheduleFlowTest::initTestCase()
{
    // An M3U list whose header names a guide: the grid and the live screen's lines have
    // programmes to come.
    QVERIFY2(
        m_app.start({QStringLiteral("--m3u-first"), QStringLiteral("--catalogue-size"), QStringLiteral("6")}),
        qPrintable(m_app.errorString()));
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen"), 60000));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.get<ContentBloc>().state().status == ContentProcessStatus::LOADED, 60000);
}

void ScheduleFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void ScheduleFlowTest::scheduleFromTheGuideAndTheLiveScreen()
{
    RecordingSchedule &schedule = m_app.get<RecordingSchedule>();
    // The first group (after recent and favourites), by keys.
    QObject *live = m_app.openLiveCategory(2);
    QVERIFY(live);
    QQuickItem *screen = m_app.find(QStringLiteral("channelsScreen"));
    const QString channel = live->property("selectedChannelId").toString();

    // The grid: Right to the programme after the one on air, R.
    m_app.pressKey(Qt::Key_G);
    QQuickItem *grid = m_app.waitFor(QStringLiteral("guideGrid"));
    QVERIFY(grid);
    QObject *guide = grid->findChild<QObject *>(QStringLiteral("guideState"));
    QTRY_VERIFY(grid->isVisible() && grid->hasActiveFocus());
    QVERIFY(m_app.waitFor(QStringLiteral("guideBlock")));
    QVERIFY(!m_app.find(QStringLiteral("guideRecordMark")));
    m_app.pressKey(Qt::Key_Right);
    QTRY_COMPARE(guide->property("focusKind").toInt(), int(GuideGridState::Coming));
    const qint64 coming = qint64(guide->property("focusStart").toDouble());
    const QString title = guide->property("focusTitle").toString();
    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY(schedule.has(channel, coming));
    QVERIFY(m_app.waitFor(QStringLiteral("guideRecordMark")));
    QVERIFY(stored().contains(channel) && stored().contains(title));
    QVERIFY(guide->property("isOpen").toBool());
    m_app.shoot(QStringLiteral("guide_grid_scheduled"));
    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY(!schedule.has(channel, coming));
    QTRY_VERIFY(!m_app.find(QStringLiteral("guideRecordMark")));
    QVERIFY(!stored().contains(title));

    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!guide->property("isOpen").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(screen->hasActiveFocus(), 5000);

    // The live screen: into the channels, Right to the programme lines, Down to the second, R.
    QTRY_VERIFY_WITH_TIMEOUT(live->property("programmeCount").toInt() > 1, 10000);
    m_app.pressKey(Qt::Key_Right);
    QTRY_COMPARE(live->property("focusRegion").toInt(), 1);
    m_app.pressKey(Qt::Key_Right);
    QTRY_COMPARE(live->property("focusRegion").toInt(), 2);
    QVERIFY(m_app.waitFor(QStringLiteral("liveProgrammeFocus")));
    m_app.pressKey(Qt::Key_Down);
    QTRY_COMPARE(live->property("programmeFocusRow").toInt(), 1);
    const QVariantMap line = live->property("programmeLines").toList().at(1).toMap();
    const qint64 start = qint64(line.value(QStringLiteral("startTimestamp")).toDouble());
    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY(schedule.has(channel, start));
    QVERIFY(m_app.waitFor(QStringLiteral("liveProgrammeRecordMark")));
    QVERIFY(stored().contains(channel));
    // The preview does not record the channel for that R.
    auto *preview = live->property("player").value<MpvPlayer *>();
    QVERIFY(preview);
    QVERIFY(!StreamRecorder::isRecording(preview));
    m_app.shoot(QStringLiteral("live_programme_scheduled"));
    m_app.pressKey(Qt::Key_R);
    QTRY_VERIFY(!schedule.has(channel, start));
    QTRY_VERIFY(!m_app.find(QStringLiteral("liveProgrammeRecordMark")));

    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
}

QTEST_MAIN(ScheduleFlowTest)
#include "tst_schedule_flow.moc"
