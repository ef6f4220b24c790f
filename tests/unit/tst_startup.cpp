// Runs the built program as a child process and checks how start-up succeeds and fails.
#include "shared/config/settings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int exitCode{-1};
    bool finished{false};
    QString out;
    QString err;
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT
private:
    QString m_program;
    QTemporaryDir m_dir;

    QString writeConfig(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    QString validConfig()
    {
        return writeConfig("valid.env", "APP_VERSION=9.8.7-test\nSCRAMBLER_ALPHABET=" +
                                            QByteArray(Settings::defaultAlphabet) + "\n");
    }

    // The child's environment: headless, with no setting overridden from outside.
    static QProcessEnvironment environment()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *key : {"APP_VERSION", "SERVICE_BASE_URL", "PLAYLIST_PAGE_URL", "TRAILER_SITE_URL",
                                "SCRAMBLER_ALPHABET", "DEFAULT_LOCK_CODE"})
            env.remove(QString::fromLatin1(key));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    Run run(const QStringList &arguments, const QProcessEnvironment &env = environment())
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(m_program, arguments);
        Run result;
        result.finished = process.waitForFinished(120000);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitCode();
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // Start-up failures are one line on the error stream.
    static QString singleErrorLine(const Run &run)
    {
        const QStringList lines = run.err.trimmed().split(u'\n');
        return lines.size() == 1 ? lines.first()
                                 : QStringLiteral("<%1 lines: %2>").arg(lines.size()).arg(run.err);
    }

private slots:
    void initTestCase()
    {
        const QString buildDir = qEnvironmentVariable("QEV_BUILD_DIR");
        QVERIFY2(!buildDir.isEmpty(), "QEV_BUILD_DIR is set by CTest");
        m_program = buildDir + "/qev-player";
        QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable("build qev-player first: " + m_program));
        QVERIFY(m_dir.isValid());
    }

    void printsTheVersion()
    {
        const Run result = run({"--config", validConfig(), "--version"});
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("QEV Player 9.8.7-test\n"));
    }

    void versionFromTheShippedConfiguration()
    {
        const Run result = run({"--version"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.startsWith("QEV Player "), qPrintable(result.out));
        QVERIFY(result.out.trimmed().size() > QStringLiteral("QEV Player ").size());
    }

    void missingVersionKeyReadsNull()
    {
        const QString config = writeConfig("noversion.env", "SERVICE_BASE_URL=http://127.0.0.1:1/api/\n");
        const Run result = run({"--config", config, "--version"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QStringLiteral("QEV Player null\n"));
    }

    void printsHelp()
    {
        const Run result = run({"--help"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains("--data-dir"));
    }

    void badCommandLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addRow("unknown option") << QStringList{"--bogus"} << "unknown option '--bogus'";
        QTest::addRow("missing value") << QStringList{"--data-dir"} << "option --data-dir needs a value";
        QTest::addRow("stray argument") << QStringList{"extra"} << "unknown option 'extra'";
    }
    void badCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run result = run(arguments);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(singleErrorLine(result).contains(message), qPrintable(result.err));
        QVERIFY(result.out.isEmpty());
    }

    void missingConfiguration()
    {
        const QString path = m_dir.filePath("absent.env");
        const Run result = run({"--config", path, "--data-dir", m_dir.filePath("data-missing-config")});
        QVERIFY(result.finished);
        QVERIFY(result.exitCode != 0);
        const QString line = singleErrorLine(result);
        QVERIFY2(line.contains("configuration") && line.contains(path), qPrintable(line));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("data-missing-config")));
    }

    void invalidAlphabet_data()
    {
        QTest::addColumn<QByteArray>("fileValue");
        QTest::addColumn<QString>("environmentValue");
        QTest::addRow("too short in file") << QByteArray("abc") << QString();
        QTest::addRow("repeated letter in file")
            << QByteArray(Settings::defaultAlphabet).left(61) + QByteArray(Settings::defaultAlphabet).left(1)
            << QString();
        QTest::addRow("symbol from environment")
            << QByteArray(Settings::defaultAlphabet)
            << QString::fromLatin1(Settings::defaultAlphabet).left(61) + "+";
    }
    void invalidAlphabet()
    {
        QFETCH(QByteArray, fileValue);
        QFETCH(QString, environmentValue);
        const QString config =
            writeConfig("alphabet.env", "APP_VERSION=1\nSCRAMBLER_ALPHABET=" + fileValue + "\n");
        QProcessEnvironment env = environment();
        if (!environmentValue.isEmpty())
            env.insert("SCRAMBLER_ALPHABET", environmentValue);
        const Run result = run({"--config", config, "--data-dir", m_dir.filePath("data-alphabet")}, env);
        QVERIFY(result.finished);
        QVERIFY(result.exitCode != 0);
        QVERIFY2(singleErrorLine(result).contains("SCRAMBLER_ALPHABET"), qPrintable(result.err));
    }

    void uncreatableDataDirectory()
    {
        const QString blocker = writeConfig("a-regular-file", "not a directory");
        const QString dataDir = blocker + "/localData";
        const Run result = run({"--config", validConfig(), "--data-dir", dataDir});
        QVERIFY2(result.finished, "start-up must give up, not hang");
        QVERIFY(result.exitCode != 0);
        const QString line = singleErrorLine(result);
        QVERIFY2(line.contains("data directory") && line.contains(dataDir), qPrintable(line));
    }

    void startsWithADataDirectory()
    {
        const QString dataDir = m_dir.filePath("nested/data");
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(m_program, {"--config", validConfig(), "--data-dir", dataDir});
        QVERIFY(process.waitForStarted(60000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dataDir).isDir() || process.state() == QProcess::NotRunning,
                                 120000);
        QVERIFY2(process.state() == QProcess::Running, qPrintable(process.readAllStandardError()));
        // Running on into the event loop: it must not exit on its own.
        QVERIFY2(!process.waitForFinished(3000), qPrintable(process.readAllStandardError()));
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
