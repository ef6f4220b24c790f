// The recordings screen in the real interface, by keyboard alone: from the home screen's
// recordings button to the list, a recording played in the player screen and left part way,
// opened again where it was left, then deleted after the question.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "contents/player_screen_state.h"
#include "recordings/recordings_screen_state.h"
#include "repositories/recording/recording_library.h"
#include "support/media_fixture.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr qint64 second = 1000000;

} // namespace

class RecordingsFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void playResumeAndDeleteByKeyboard();

private:
    QQuickItem *find(const QString &name) const { return m_app.find(name); }
    QQuickItem *waitFor(const QString &name, int timeoutMs = 10000) const
    {
        return m_app.waitFor(name, timeoutMs);
    }
    void shoot(const QString &name) const { QVERIFY(m_app.shoot(name)); }
    void pressKey(Qt::Key key) { m_app.pressKey(key); }
    PlayerScreenState *playerState() const;
    // Whether the home screen's button holds the keyboard (it follows a key after a delay).
    bool homeFocusOn(int index) const;

    QTemporaryDir m_folder;
    std::unique_ptr<MediaFixture> m_media;
    QString m_recording;
    AppDriver m_app;
};

void RecordingsFlowTest::initTestCase()
{
    if (!MediaFixture::ffmpegAvailable())
        QSKIP("ffmpeg is not installed");
    m_media = std::make_unique<MediaFixture>();
    const QString made = m_media->makeTransportStream(QStringLiteral("recorded.ts"), 90);
    QVERIFY2(!made.isEmpty(), qPrintable(m_media->lastError()));
    const QString folder = m_folder.path() + QStringLiteral("/recordings");
    QVERIFY2(m_app.start({}, [&folder](Settings &settings) { settings.recordingsDirectory = folder; }),
             qPrintable(m_app.errorString()));

    // A recording as the recorder leaves it: the file renamed to its final name, then noted.
    RecordingLibrary &library = m_app.get<RecordingLibrary>();
    QCOMPARE(library.folder(), folder);
    const QDateTime started = QDateTime::currentDateTime().addSecs(-3600);
    m_recording = library.finalFileName(QStringLiteral("Evening news"), started);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::copy(m_media->path(made), library.pathOf(m_recording)));
    QVERIFY(library.add({m_recording, QStringLiteral("Evening news"), QStringLiteral("News 24"), started,
                         90000, QFileInfo(library.pathOf(m_recording)).size()}));

    QVERIFY(waitFor(QStringLiteral("homeScreen"), 40000));
}

void RecordingsFlowTest::cleanupTestCase()
{
    m_app.stop();
}

PlayerScreenState *RecordingsFlowTest::playerState() const
{
    QQuickItem *screen = find(QStringLiteral("playerScreen"));
    return screen ? screen->findChild<PlayerScreenState *>(QStringLiteral("playerScreenState")) : nullptr;
}

bool RecordingsFlowTest::homeFocusOn(int index) const
{
    QQuickItem *button = find(QStringLiteral("homeButton%1").arg(index));
    return button && button->hasActiveFocus();
}

void RecordingsFlowTest::playResumeAndDeleteByKeyboard()
{
    RecordingLibrary &library = m_app.get<RecordingLibrary>();
    // The first key focuses Live TV; Right then walks the top row into the header, whose last
    // button is the recordings one.
    pressKey(Qt::Key_Down);
    QTRY_VERIFY_WITH_TIMEOUT(homeFocusOn(0), 5000);
    for (int to : {1, 2, 5, 6, 7}) {
        pressKey(Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(homeFocusOn(to), 5000);
    }
    shoot(QStringLiteral("home_recordings_button"));
    pressKey(Qt::Key_Return);
    QVERIFY(waitFor(QStringLiteral("recordingsScreen")));
    QTRY_COMPARE(m_app.textOf(QStringLiteral("recordingTitle0")), QStringLiteral("Evening news"));
    QCOMPARE(m_app.textOf(QStringLiteral("recordingLength0")), QStringLiteral("01:30"));
    QVERIFY(m_app.textOf(QStringLiteral("recordingSize0")).endsWith(QStringLiteral(" MB")));
    QVERIFY(!find(QStringLiteral("recordingsEmpty")));
    shoot(QStringLiteral("recordings"));

    // Enter plays the focused recording; it moves on, and Right seeks half a minute ahead.
    pressKey(Qt::Key_Return);
    QVERIFY(waitFor(QStringLiteral("playerScreen")));
    PlayerScreenState *state = playerState();
    QVERIFY(state);
    QCOMPARE(state->playAddress(), library.pathOf(m_recording));
    QCOMPARE(state->item().title(), QStringLiteral("Evening news"));
    const MpvPlayerState &engine = *state->player()->state();
    QTRY_VERIFY_WITH_TIMEOUT(engine.playing() && engine.position() > second, 20000);
    pressKey(Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 30 * second, 10000);
    const qint64 left = engine.position() / second;
    pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(QStringLiteral("recordingsScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerScreen")), 10000);
    QVERIFY2(qAbs(library.position(m_recording) / 1000 - left) <= 1,
             qPrintable(QStringLiteral("left at %1 s, kept %2 ms, length %3 us")
                            .arg(left)
                            .arg(library.position(m_recording))
                            .arg(engine.duration())));

    // Opened again, it offers to go back there; Ok has the keyboard.
    pressKey(Qt::Key_Return);
    QVERIFY(waitFor(QStringLiteral("resumeTime"), 20000));
    state = playerState();
    QVERIFY(state);
    const qint64 offered = library.position(m_recording) / 1000;
    QCOMPARE(m_app.textOf(QStringLiteral("resumeTime")), PlayerScreenState::resumeTimeText(offered));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("resumeTime")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(state->player()->state()->position() >= offered * second, 10000);
    pressKey(Qt::Key_Escape);
    QVERIFY(waitFor(QStringLiteral("recordingsScreen")));
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("playerScreen")), 10000);

    // The row's delete button asks too; Escape keeps the recording.
    QVERIFY(m_app.click(waitFor(QStringLiteral("recordingDelete0"))));
    QVERIFY(waitFor(QStringLiteral("cancelButton")));
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("cancelButton")), 5000);
    QVERIFY(QFileInfo::exists(library.pathOf(m_recording)));
    QVERIFY(find(QStringLiteral("recordingsScreen")));

    // Delete asks about the recording by name; Ok deletes the file and its row.
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("recordingsScreen"))->hasActiveFocus(), 5000);
    pressKey(Qt::Key_Delete);
    QVERIFY(waitFor(QStringLiteral("okButton")));
    QVERIFY(m_app.textOf(QStringLiteral("dialogMessage")).contains(QStringLiteral("\"Evening news\"")));
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("okButton"))->hasActiveFocus(), 5000);
    shoot(QStringLiteral("recordings_delete"));
    pressKey(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(library.pathOf(m_recording)), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("recordingsEmpty")), 5000);
    QVERIFY(!find(QStringLiteral("recordingTitle0")));
    QVERIFY(library.list().isEmpty());
    shoot(QStringLiteral("recordings_empty"));

    // Escape goes back home.
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("okButton")), 5000);
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("recordingsScreen")) && find(QStringLiteral("homeScreen")),
                             5000);
}

QTEST_MAIN(RecordingsFlowTest)
#include "tst_recordings_flow.moc"
