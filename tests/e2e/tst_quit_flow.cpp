// Runs the real program as a process against the local provider, driven by keys through the key
// feed (tests/process_support) it is started with, and checks how it ends: quitting through the
// exit question after a guide was stored, and SIGTERM while it records.
#include "repositories/recording/recording_library.h"
#include "support/provider_process.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

class QuitFlowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void quitsThroughTheExitQuestionAfterAGuide();
    void terminatedWhileRecording();

private:
    // Starts the player on a data folder of its own; false when it does not run.
    bool startPlayer(QProcess &player, const QString &dataDir);
    // Ends the player the way a failed case must: killed, so no other case waits on it.
    static void kill(QProcess &player);
    // The hidden files of recordings being written in that folder.
    static QStringList unfinished(const QString &folder);
    // Programmes stored in the guide file of that data folder (read on a connection of its own).
    static int storedProgrammes(const QString &dataDir);

    ProviderProcess m_provider;
    QString m_program;
    QString m_keyFeed;
    QTemporaryDir m_dir;
};

void QuitFlowTest::initTestCase()
{
    const QString buildDir = qEnvironmentVariable("QEV_BUILD_DIR");
    QVERIFY2(!buildDir.isEmpty(), "QEV_BUILD_DIR is set by CTest");
    m_program = buildDir + u"/qev-player"_s;
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(u"build qev-player first: "_s + m_program));
    m_keyFeed = qEnvironmentVariable("QEV_KEY_FEED");
    QVERIFY2(QFileInfo::exists(m_keyFeed), qPrintable(u"the key feed is missing: "_s + m_keyFeed));
    QVERIFY(m_dir.isValid());
    QVERIFY2(m_provider.start({}, {u"--catalogue-size"_s, u"6"_s}), qPrintable(m_provider.errorString()));
}

void QuitFlowTest::cleanupTestCase()
{
    m_provider.stop();
}

bool QuitFlowTest::startPlayer(QProcess &player, const QString &dataDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
    env.insert(u"QEV_MPV_AO"_s, u"null"_s);
    env.insert(u"LD_PRELOAD"_s, m_keyFeed);
    env.insert(u"SERVICE_BASE_URL"_s, m_provider.serviceBaseUrl());
    env.insert(u"PLAYLIST_PAGE_URL"_s, m_provider.baseUrl());
    env.insert(u"RECORDINGS_DIR"_s, dataDir + u"/recordings"_s);
    player.setProcessEnvironment(env);
    // Its messages go where a failure shows them.
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    player.start(m_program, {u"--data-dir"_s, dataDir});
    return player.waitForStarted(60000);
}

void QuitFlowTest::kill(QProcess &player)
{
    if (player.state() != QProcess::NotRunning) {
        player.kill();
        player.waitForFinished(30000);
    }
}

QStringList QuitFlowTest::unfinished(const QString &folder)
{
    return QDir(folder).entryList({u".*.part.ts"_s}, QDir::Files | QDir::Hidden);
}

int QuitFlowTest::storedProgrammes(const QString &dataDir)
{
    const QString path = dataDir + u"/guide.sqlite"_s;
    if (!QFileInfo::exists(path))
        return 0;
    int count = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"test-guide"_s);
        db.setDatabaseName(path);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(u"SELECT count(*) FROM programmes"_s) && query.next())
                count = query.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"test-guide"_s);
    return count;
}

void QuitFlowTest::quitsThroughTheExitQuestionAfterAGuide()
{
    const QString dataDir = m_dir.filePath(u"exit-question"_s);
    QProcess player;
    const auto cleanup = qScopeGuard([&player] { kill(player); });
    QVERIFY(startPlayer(player, dataDir));
    // The account's catalogue loads, then its whole guide is stored.
    QTRY_VERIFY_WITH_TIMEOUT(storedProgrammes(dataDir) > 0 || player.state() == QProcess::NotRunning, 120000);
    QCOMPARE(player.state(), QProcess::Running);

    // Escape on the home screen asks; Ok (which has the keyboard) answers.
    player.write("focused homeScreen\nkey Escape\nfocused okButton\nkey Return\n");
    QVERIFY(player.waitForFinished(60000));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QVERIFY(storedProgrammes(dataDir) > 0);
}

// A session that ends sends SIGTERM: the recording under way is closed and named as a normal
// quit does, and an earlier run's leftover is named when the program starts.
void QuitFlowTest::terminatedWhileRecording()
{
    const QString dataDir = m_dir.filePath(u"terminated"_s);
    const QString folder = dataDir + u"/recordings"_s;
    QVERIFY(QDir().mkpath(folder));
    {
        QFile leftover(folder + u"/.Old 2026-12-17 20-15.ts.part.ts"_s);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.write(QByteArray(188 * 10, 'G'));
    }
    QProcess player;
    const auto cleanup = qScopeGuard([&player] { kill(player); });
    QVERIFY(startPlayer(player, dataDir));
    QTRY_VERIFY_WITH_TIMEOUT(unfinished(folder).isEmpty() || player.state() == QProcess::NotRunning, 60000);
    QCOMPARE(player.state(), QProcess::Running);
    QVERIFY(QFileInfo::exists(folder + u"/Old 2026-12-17 20-15 (incomplete).ts"_s));

    // Live TV by keys: its first channel plays in the preview.
    player.write("focused homeScreen\nkey Down\nfocused homeButton0\nkey Return\n"
                 "focused channelsScreen\nuntil channelsState hasChannel true\n");
    QTRY_VERIFY_WITH_TIMEOUT(!m_provider.openStreams().isEmpty() || player.state() == QProcess::NotRunning,
                             60000);
    // R records what plays; pressed again while nothing could be recorded yet.
    for (int attempt = 0; attempt < 10 && unfinished(folder).isEmpty(); ++attempt) {
        player.write("key R\n");
        QTRY_VERIFY_WITH_TIMEOUT(!unfinished(folder).isEmpty() || player.state() == QProcess::NotRunning,
                                 5000);
    }
    QCOMPARE(player.state(), QProcess::Running);
    QCOMPARE(unfinished(folder).size(), 1);
    const QString writing = folder + QLatin1Char('/') + unfinished(folder).first();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(writing).size() > 188 * 100, 30000);

    player.terminate();
    QVERIFY(player.waitForFinished(60000));
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QCOMPARE(player.exitCode(), 0);
    QCOMPARE(unfinished(folder), QStringList());
    RecordingLibrary library(folder);
    const QList<RecordingEntry> listed = library.list();
    QCOMPARE(listed.size(), 2);
    const auto named = std::find_if(listed.cbegin(), listed.cend(), [](const RecordingEntry &entry) {
        return !entry.fileName.startsWith(u"Old "_s);
    });
    QVERIFY(named != listed.cend());
    QVERIFY2(!named->fileName.contains(u"incomplete"_s), qPrintable(named->fileName));
    QVERIFY(named->bytes > 188 * 100);
    // The index knows it: its length was noted as it closed.
    QVERIFY(named->lengthMs > 0);
}

QTEST_GUILESS_MAIN(QuitFlowTest)
#include "tst_quit_flow.moc"
