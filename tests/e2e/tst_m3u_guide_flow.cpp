// An M3U playlist with a programme guide and catch-up, in the real app against the local
// provider: the guide named in the playlist's header is downloaded and stored after the
// catalogue, the live screen shows a channel's programmes from it, and a past programme picked
// in Replay plays from the archive address its entry's catch-up mode makes, which the provider
// receives.
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "guide/guide_grid_state.h"
#include "platform/mpv/mpv_player.h"
#include "repositories/content/content_repository.h"
#include "repositories/content/m3u_catchup.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/reminder_book.h"

#include <QCoroTask>

#include <QJsonDocument>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>

#include <httplib.h>

class M3uGuideFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void liveScreenShowsTheGuide();
    void guideGridPlaysAndCatchesUp();
    void pastProgrammePlaysFromItsArchiveAddress();

private:
    AppDriver m_app;
};

void M3uGuideFlowTest::initTestCase()
{
    // Fifteen channels, the M3U list first: its archived channels carry each catch-up mode. The
    // list ends with the two entries of the header-guarded stream.
    QVERIFY2(m_app.start(
                 {QStringLiteral("--m3u-first"), QStringLiteral("--catalogue-size"), QStringLiteral("15")}),
             qPrintable(m_app.errorString()));
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen"), 60000));
    QTRY_VERIFY_WITH_TIMEOUT(m_app.get<ContentBloc>().state().status == ContentProcessStatus::LOADED, 60000);
    const ChannelList channels = m_app.get<ContentBloc>().state().channels;
    QCOMPARE(channels.size(), 15 + 2);
    QVERIFY(channels.first()->entry()); // an M3U record
}

void M3uGuideFlowTest::cleanupTestCase()
{
    m_app.stop();
}

void M3uGuideFlowTest::liveScreenShowsTheGuide()
{
    // The guide arrives after the catalogue: the repository answers from the stored guide.
    ContentRepository &repository = m_app.get<ContentRepository>();
    const ChannelPtr first = m_app.get<ContentBloc>().state().channels.first();
    QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(repository.getPrograms(first)).has_value(), 30000);
    const std::optional<ProgramGuide> guide = QCoro::waitFor(repository.getPrograms(first));
    QVERIFY(guide->currentProgram);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QVERIFY(guide->currentProgram->startTimestamp.toLongLong() <= now);
    QVERIFY(now < guide->currentProgram->stopTimestamp.toLongLong());
    // An archived channel: its past programmes first, marked, within the header's three days.
    QVERIFY(first->tvArchived);
    QVERIFY(guide->programs.first().hasArchive);
    QVERIFY(guide->programs.first().startTimestamp.toLongLong() >= now - 3 * 86400);

    // The live screen: the first group's first channel, its programmes from the one on air.
    QVERIFY(m_app.click(m_app.find(QStringLiteral("homeButton0"))));
    QQuickItem *screen = m_app.waitFor(QStringLiteral("channelsScreen"));
    QVERIFY(screen);
    QObject *state = screen->findChild<QObject *>(QStringLiteral("channelsState"));
    // It opens on the watched channels, none yet: nothing plays.
    QVERIFY(m_app.waitFor(QStringLiteral("liveCategory2"))); // after recent and favourites
    QCOMPARE(state->property("channels").value<QObject *>()->property("count").toInt(), 0);
    QVERIFY(!state->property("hasChannel").toBool());
    m_app.provider().playRequests(true);

    // By keys: Left into the categories, down to the first group, Enter: its first channel plays.
    QTRY_VERIFY_WITH_TIMEOUT(screen->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Left);
    QTRY_COMPARE(state->property("focusRegion").toInt(), 0);
    QCOMPARE(state->property("categoryFocusRow").toInt(), 0);
    m_app.pressKey(Qt::Key_Down);
    m_app.pressKey(Qt::Key_Down);
    QTRY_COMPARE(state->property("categoryFocusRow").toInt(), 2);
    m_app.pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(state->property("selectedCategoryIndex").toInt() == 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(state->property("hasChannel").toBool(), 10000);
    QString firstRow;
    QMetaObject::invokeMethod(state->property("channels").value<QObject *>(), "idAt",
                              Q_RETURN_ARG(QString, firstRow), Q_ARG(int, 0));
    QCOMPARE(state->property("selectedChannelId").toString(), firstRow);
    // The category mark stays where the keyboard left it.
    QCOMPARE(state->property("focusRegion").toInt(), 0);
    QCOMPARE(state->property("categoryFocusRow").toInt(), 2);
    ChannelPtr playing;
    for (const ChannelPtr &channel : m_app.get<ContentBloc>().state().channels) {
        if (channel->id() == firstRow)
            playing = channel;
    }
    QVERIFY(playing);
    QObject *preview =
        m_app.find(QStringLiteral("livePlayer"))->findChild<QObject *>(QStringLiteral("channelPlayerState"));
    QVERIFY(preview);
    QTRY_COMPARE_WITH_TIMEOUT(preview->property("playAddress").toString(), playing->m3uUrl(), 10000);
    const QString target = playing->m3uUrl().mid(m_app.provider().baseUrl().size());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.provider().playRequests().contains(target), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(state->property("programmeCount").toInt() > 0, 10000);
    QVERIFY(m_app.waitFor(QStringLiteral("liveProgramme")));
    ChannelPtr selected;
    for (const ChannelPtr &channel : m_app.get<ContentBloc>().state().channels) {
        if (channel->id() == state->property("selectedChannelId").toString())
            selected = channel;
    }
    QVERIFY(selected);
    const std::optional<ProgramGuide> shown = QCoro::waitFor(repository.getPrograms(selected));
    QVERIFY(shown && shown->currentProgram);
    const QVariantMap line = state->property("programmeLines").toList().first().toMap();
    QCOMPARE(line.value(QStringLiteral("startTimestamp")).toString(), shown->currentProgram->startTimestamp);
    QCOMPARE(line.value(QStringLiteral("title")).toString(), shown->currentProgram->title);
    m_app.shoot(QStringLiteral("m3u_live_guide"));
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
}

// The TV guide grid by keys: G over Live TV opens it at the selected channel, its programme on
// air focused; Enter plays the channel full-window and Escape comes back to the grid; Left and
// Enter play the programme before from the archive; the reminder of one to come is kept.
void M3uGuideFlowTest::guideGridPlaysAndCatchesUp()
{
    // The first group (after recent and favourites), by keys.
    QObject *live = m_app.openLiveCategory(2);
    QVERIFY(live);
    QQuickItem *screen = m_app.find(QStringLiteral("channelsScreen"));
    const QString selected = live->property("selectedChannelId").toString();

    m_app.pressKey(Qt::Key_G);
    QQuickItem *grid = m_app.waitFor(QStringLiteral("guideGrid"));
    QVERIFY(grid);
    QObject *guide = grid->findChild<QObject *>(QStringLiteral("guideState"));
    QVERIFY(guide);
    QTRY_VERIFY(guide->property("isOpen").toBool());
    QTRY_VERIFY(grid->isVisible() && grid->hasActiveFocus());
    QObject *channels = live->property("channels").value<QObject *>();
    int selectedRow = -1;
    QMetaObject::invokeMethod(channels, "rowOfId", Q_RETURN_ARG(int, selectedRow), Q_ARG(QString, selected));
    QCOMPARE(guide->property("focusRow").toInt(), selectedRow);
    QCOMPARE(guide->property("focusKind").toInt(), int(GuideGridState::OnAir));
    QVERIFY(!guide->property("focusTitle").toString().isEmpty());
    QVERIFY(m_app.waitFor(QStringLiteral("guideBlock")));
    m_app.shoot(QStringLiteral("guide_grid"));

    // Enter on the programme on air: the channel full-window; Escape: the grid again.
    m_app.pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(live->property("fullWindow").toBool(), 5000);
    QCOMPARE(live->property("selectedChannelId").toString(), selected);
    QTRY_VERIFY(!grid->isVisible());
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!live->property("fullWindow").toBool(), 5000);
    QTRY_VERIFY(grid->isVisible() && grid->hasActiveFocus());
    QVERIFY(guide->property("isOpen").toBool());

    // Left: the programme before, in the archive; Enter plays it from there.
    m_app.pressKey(Qt::Key_Left);
    QTRY_COMPARE(guide->property("focusKind").toInt(), int(GuideGridState::Archived));
    const qint64 start = qint64(guide->property("focusStart").toDouble());
    m_app.pressKey(Qt::Key_Return);
    QQuickItem *player = m_app.waitFor(QStringLiteral("channelPlayerScreen"), 10000);
    QVERIFY(player);
    QObject *playerState = player->findChild<QObject *>(QStringLiteral("channelPlayerState"));
    QVERIFY(playerState);
    QCOMPARE(playerState->property("kind").toString(), QStringLiteral("program"));
    QTRY_VERIFY_WITH_TIMEOUT(!playerState->property("playAddress").toString().isEmpty(), 10000);
    const QString address = playerState->property("playAddress").toString();
    ChannelPtr channel = m_app.get<ContentBloc>().channelById(selected);
    QVERIFY(channel && channel->tvArchived);
    QVERIFY2(address != channel->m3uUrl(), qPrintable(address));
    const ContentState &content = m_app.get<ContentBloc>().state();
    QCOMPARE(content.programs->at(content.selectedProgramIndex).startTimestamp.toLongLong(), start);
    const QString target = address.mid(m_app.provider().baseUrl().size());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.provider().playRequests().contains(target), 15000);
    m_app.shoot(QStringLiteral("guide_grid_catch_up"));
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelPlayerScreen")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(grid->hasActiveFocus(), 5000);

    // Right twice: a programme to come; Enter keeps a reminder in the playlist's box.
    m_app.pressKey(Qt::Key_Right);
    m_app.pressKey(Qt::Key_Right);
    QTRY_COMPARE(guide->property("focusKind").toInt(), int(GuideGridState::Coming));
    const qint64 coming = qint64(guide->property("focusStart").toDouble());
    m_app.pressKey(Qt::Key_Return);
    QTRY_VERIFY(m_app.get<ReminderBook>().has(selected, coming));
    QTRY_VERIFY(m_app.get<StorageRepository>().getStringData(QStringLiteral("reminders")).contains(selected));
    m_app.shoot(QStringLiteral("guide_grid_reminder"));

    // Escape closes the grid, then the screen.
    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!guide->property("isOpen").toBool());
    QTRY_VERIFY_WITH_TIMEOUT(screen->hasActiveFocus(), 5000);
    m_app.pressKey(Qt::Key_Escape);
    QVERIFY(m_app.waitFor(QStringLiteral("homeScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelsScreen")), 5000);
}

void M3uGuideFlowTest::pastProgrammePlaysFromItsArchiveAddress()
{
    // An archived channel among the watched ones: the watched list stays out of catch-up all
    // the same.
    ContentBloc &contents = m_app.get<ContentBloc>();
    const auto archivedWatched = [&contents] {
        const ChannelList &all = contents.state().channels;
        return std::any_of(all.cbegin(), all.cend(),
                           [](const ChannelPtr &c) { return c->watched && c->tvArchived; });
    };
    if (!archivedWatched()) {
        const ChannelList &all = contents.state().channels;
        const auto archived =
            std::find_if(all.cbegin(), all.cend(), [](const ChannelPtr &c) { return c->tvArchived; });
        QVERIFY(archived != all.cend());
        contents.watched(ContentsType::channel, (*archived)->id());
    }
    QTRY_VERIFY_WITH_TIMEOUT(archivedWatched(), 10000);
    QVERIFY(m_app.click(m_app.find(QStringLiteral("homeButton2"))));
    QQuickItem *replay = m_app.waitFor(QStringLiteral("replyScreen"));
    QVERIFY(replay);
    QObject *replayState = replay->findChild<QObject *>(QStringLiteral("replyState"));
    QVERIFY(replayState);
    QObject *replayCategories = replayState->property("categories").value<QObject *>();
    int recentRow = 0;
    QMetaObject::invokeMethod(replayCategories, "rowOfId", Q_RETURN_ARG(int, recentRow),
                              Q_ARG(QString, QStringLiteral("recent")));
    QCOMPARE(recentRow, -1);
    QQuickItem *tile = m_app.waitFor(QStringLiteral("replyChannel0"));
    QVERIFY(tile);
    QVERIFY(m_app.click(tile));
    QQuickItem *programmes = m_app.waitFor(QStringLiteral("replyProgramScreen"));
    if (!programmes) { // the first click selected the tile
        QVERIFY(m_app.click(m_app.find(QStringLiteral("replyChannel0"))));
        programmes = m_app.waitFor(QStringLiteral("replyProgramScreen"));
    }
    QVERIFY(programmes);
    QObject *state = programmes->findChild<QObject *>(QStringLiteral("replyProgramState"));
    QTRY_VERIFY_WITH_TIMEOUT(state->property("loaded").toBool(), 15000);
    QVERIFY(m_app.waitFor(QStringLiteral("replyProgram0")));

    // Today may hold no ended programme just after midnight: walk back to a day with one.
    QObject *list = state->property("programs").value<QObject *>();
    const auto rowWithArchive = [&] {
        for (int i = 0; i < list->property("count").toInt(); ++i) {
            QString badge;
            QMetaObject::invokeMethod(state, "badgeAt", Q_RETURN_ARG(QString, badge), Q_ARG(int, i));
            if (badge == QLatin1String("archive"))
                return i;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(programmes->hasActiveFocus() || programmes->scopedFocusItem(), 5000);
    while (rowWithArchive() < 0 && state->property("selectedDay").toInt() > 0) {
        const int day = state->property("selectedDay").toInt();
        m_app.pressKey(Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(state->property("selectedDay").toInt(), day - 1, 5000);
    }
    const int row = rowWithArchive();
    QVERIFY(row >= 0);
    m_app.shoot(QStringLiteral("m3u_replay_programmes"));

    // Into the programmes, down to the archived one, Enter: the channel player in catch-up.
    m_app.pressKey(Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(state->property("selectedProgram").toInt(), 0, 5000);
    for (int i = 0; i < row; ++i)
        m_app.pressKey(Qt::Key_Down);
    QTRY_COMPARE_WITH_TIMEOUT(state->property("selectedProgram").toInt(), row, 5000);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    m_app.pressKey(Qt::Key_Return);
    QQuickItem *player = m_app.waitFor(QStringLiteral("channelPlayerScreen"), 10000);
    QVERIFY(player);
    QObject *playerState = player->findChild<QObject *>(QStringLiteral("channelPlayerState"));
    QVERIFY(playerState);
    QTRY_VERIFY_WITH_TIMEOUT(!playerState->property("playAddress").toString().isEmpty(), 10000);
    const QString address = playerState->property("playAddress").toString();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    qInfo("catch-up address: %s", qPrintable(address));

    // The address the entry's mode makes for the programme, to the second of asking.
    const QString channelId = state->property("channelId").toString();
    ChannelPtr channel;
    for (const ChannelPtr &candidate : m_app.get<ContentBloc>().state().channels) {
        if (candidate->id() == channelId)
            channel = candidate;
    }
    QVERIFY(channel && channel->tvArchived);
    const ContentState &content = m_app.get<ContentBloc>().state();
    const ProgramModel program = content.programs->at(content.selectedProgramIndex);
    QVERIFY(program.stopTimestamp.toLongLong() <= before);
    const M3uCatchUp::Info catchUp = M3uCatchUp::of(*channel->entry());
    QVERIFY(catchUp.isSet());
    QStringList candidates;
    for (qint64 now = before; now <= after; ++now) {
        candidates << M3uCatchUp::address(catchUp, channel->m3uUrl(), program.startTimestamp.toLongLong(),
                                          program.stopTimestamp.toLongLong(), now);
    }
    QVERIFY2(candidates.contains(address),
             qPrintable(address + QStringLiteral(" not among ") + candidates.join(QLatin1Char(' '))));
    QVERIFY(address != channel->m3uUrl());

    // The engine asked the provider for it, and plays the recording.
    const QString target = address.mid(m_app.provider().baseUrl().size());
    QTRY_VERIFY_WITH_TIMEOUT(m_app.provider().playRequests().contains(target), 15000);
    auto *engine = qobject_cast<MpvPlayer *>(playerState->property("player").value<QObject *>());
    QVERIFY(engine);
    QTRY_VERIFY_WITH_TIMEOUT(engine->state()->playing(), 20000);
    m_app.shoot(QStringLiteral("m3u_catch_up_player"));

    m_app.pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!m_app.find(QStringLiteral("channelPlayerScreen")), 5000);
}

QTEST_MAIN(M3uGuideFlowTest)
#include "tst_m3u_guide_flow.moc"
