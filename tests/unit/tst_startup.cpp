// Runs the built program as a child process and checks how start-up succeeds and fails.
#include "shared/config/settings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

// Outcome of one child run. finished is false when the child outlived the 120-second wait and was
// killed; exitCode and the streams then describe the killed process.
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

    // Writes content to name in the temporary directory, replacing any earlier file of that name,
    // and returns the path for --config.
    QString writeConfig(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    // A configuration with a fixed version, which printsTheVersion expects back, and the default
    // alphabet, so the run can get past the alphabet check.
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
                                "SCRAMBLER_ALPHABET", "DEFAULT_LOCK_CODE", "REQUEST_TIMEOUT_SECONDS",
                                "PREBUFFER_CHANNELS"})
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
        // Waits up to 120 seconds; a child still running is killed and reaped, so its exit code
        // and buffered output can still be read.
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
        // Returns the one line, or else a marker with the line count and the whole stream, so a
        // contains() check fails on extra lines and the message shows everything.
        const QStringList lines = run.err.trimmed().split(u'\n');
        return lines.size() == 1 ? lines.first()
                                 : QStringLiteral("<%1 lines: %2>").arg(lines.size()).arg(run.err);
    }

private:
    // Asks the child to end, then forces it after 30 seconds, so no case leaves a running player
    // behind.
    static void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    // Reads a box file frame by frame, independently of the store, and returns the last value
    // of each text key. Stops at the first frame that is short, overlong or fails its checksum.
    static QHash<QString, QString> readFrames(const QString &path)
    {
        QFile file(path);
        QHash<QString, QString> values;
        if (!file.open(QIODevice::ReadOnly))
            return values;
        const QByteArray bytes = file.readAll();
        auto u32 = [&](qsizetype at) {
            return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
                   quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
        };
        qsizetype pos = 0;
        // Each frame is a little-endian 32-bit total length, a byte that must be 1, a key-length
        // byte, the key, an optional value and a CRC-32 over everything before its final four
        // bytes. For example, key "ab" with text "xyz" gives 4+1+1+2+1+4+3+4 = 20 bytes.
        while (pos + 8 <= bytes.size()) {
            const quint32 length = u32(pos);
            // A length under 8 cannot hold the length and the checksum, and one that runs past the
            // end is a torn tail; either ends the scan.
            if (length < 8 || pos + length > bytes.size())
                break;
            const auto crc =
                quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + pos), length - 4));
            // zlib's crc32, seeded with 0, covers the frame from its length field up to the last
            // four bytes. A mismatch, or a frame kind other than 1, ends the scan and keeps what
            // was read so far.
            if (crc != u32(pos + length - 4) || bytes[pos + 4] != 1)
                break;
            const int keyLength = quint8(bytes[pos + 5]);
            const QString key = QString::fromUtf8(bytes.mid(pos + 6, keyLength));
            const qsizetype valueAt = pos + 6 + keyLength;
            // A value byte of 4 marks text: a 32-bit length at valueAt + 1, then the UTF-8 bytes
            // at valueAt + 5. Any other frame, including one with no value, deletes the key, so
            // the last frame for a key wins.
            if (valueAt < pos + length - 4 && bytes[valueAt] == 4)
                values.insert(key, QString::fromUtf8(bytes.mid(valueAt + 5, u32(valueAt + 1))));
            else
                values.remove(key);
            pos += length;
        }
        return values;
    }

private slots:
    void initTestCase()
    {
        // The suite needs the built player, found through QEV_BUILD_DIR; every later case runs
        // that binary.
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
        // The version line is the configured APP_VERSION after the program name, followed by a
        // newline.
        QCOMPARE(result.out, QStringLiteral("QEV Player 9.8.7-test\n"));
    }

    void versionFromTheShippedConfiguration()
    {
        // Without --config the program finds a configuration of its own; only a non-empty version
        // after the prefix is required.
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
        // A configuration without APP_VERSION still runs, and the version prints as the literal
        // text null.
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
        // A stray positional argument is reported the same way as an unknown option.
        QTest::addRow("stray argument") << QStringList{"extra"} << "unknown option 'extra'";
    }
    void badCommandLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run result = run(arguments);
        QVERIFY(result.finished);
        // Command-line errors exit with 2, print a single error line and write nothing on standard
        // output.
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
        // The data directory is not created when the configuration cannot be read.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("data-missing-config")));
    }

    void invalidAlphabet_data()
    {
        QTest::addColumn<QByteArray>("fileValue");
        QTest::addColumn<QString>("environmentValue");
        QTest::addRow("too short in file") << QByteArray("abc") << QString();
        // The first 61 letters plus the first letter again, so one letter repeats.
        QTest::addRow("repeated letter in file")
            << QByteArray(Settings::defaultAlphabet).left(61) + QByteArray(Settings::defaultAlphabet).left(1)
            << QString();
        // The file holds a valid alphabet and the environment supplies a bad one, so the failure
        // shows that the environment value is the one checked.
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
        // Only the rows with an environment value set SCRAMBLER_ALPHABET for the child.
        if (!environmentValue.isEmpty())
            env.insert("SCRAMBLER_ALPHABET", environmentValue);
        const Run result = run({"--config", config, "--data-dir", m_dir.filePath("data-alphabet")}, env);
        QVERIFY(result.finished);
        QVERIFY(result.exitCode != 0);
        QVERIFY2(singleErrorLine(result).contains("SCRAMBLER_ALPHABET"), qPrintable(result.err));
    }

    void uncreatableDataDirectory()
    {
        // A regular file as the parent makes the data directory impossible to create.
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
        // Waits until the data directory exists or the child has exited, whichever comes first,
        // then requires it to be still running, so an early exit fails with its error output.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(dataDir).isDir() || process.state() == QProcess::NotRunning,
                                 120000);
        QVERIFY2(process.state() == QProcess::Running, qPrintable(process.readAllStandardError()));
        // Running on into the event loop: it must not exit on its own.
        QVERIFY2(!process.waitForFinished(3000), qPrintable(process.readAllStandardError()));
        // The core box is written as it goes, and the device identity lands in it.
        const QString boxPath = dataDir + "/hive-qev-box.hive";
        // Polls the box file through readFrames until the device identity frame appears.
        QTRY_VERIFY_WITH_TIMEOUT(readFrames(boxPath).contains("windows-device-id"), 60000);
        QVERIFY(!readFrames(boxPath).value("windows-device-id").isEmpty());
        QVERIFY(QFileInfo::exists(dataDir + "/hive-qev-box.lock"));
        // Panel passwords and the device key live here: the owner's alone.
        QCOMPARE(QFileInfo(dataDir).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                       QFileDevice::WriteUser | QFileDevice::ExeUser);
        // The box file must carry read and write for the owner, with no execute, group or other
        // bits.
        QCOMPARE(QFileInfo(boxPath).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ReadUser | QFileDevice::WriteUser);
        stop(process);
    }

    // A damaged tail is cut at the next start, with the console message.
    void recoversADamagedCoreBox()
    {
        const QString dataDir = m_dir.filePath("damaged");
        QProcess first;
        first.setProcessEnvironment(environment());
        first.start(m_program, {"--config", validConfig(), "--data-dir", dataDir});
        QVERIFY(first.waitForStarted(60000));
        const QString boxPath = dataDir + "/hive-qev-box.hive";
        // The first run only needs to reach the point where the device identity is on disk before
        // it is stopped.
        QTRY_VERIFY_WITH_TIMEOUT(readFrames(boxPath).contains("windows-device-id"), 120000);
        stop(first);

        QFile box(boxPath);
        QVERIFY(box.open(QIODevice::Append));
        // The size after the first run is the length of the good frames, and the second start is
        // expected to cut the box back to it.
        const qint64 goodSize = box.size();
        // Appends a few bytes after the last good frame for the next start to treat as a damaged
        // tail.
        box.write(QByteArray("\x30\x00\x00\x00\x01\x05trunc", 11));
        box.close();
        // As an earlier version left them: readable by everyone. The start fixes that too.
        QVERIFY(QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
        QVERIFY(QFile::setPermissions(boxPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadOther));

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(m_program, {"--config", validConfig(), "--data-dir", dataDir});
        QVERIFY(second.waitForStarted(60000));
        QByteArray output;
        // Output is accumulated because each read drains what the child has written so far; the
        // message may arrive on either stream.
        QTRY_VERIFY_WITH_TIMEOUT((output += second.readAllStandardOutput() + second.readAllStandardError())
                                     .contains("Recovering corrupted box."),
                                 120000);
        // Recovery truncates the file back to exactly the good size.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(boxPath).size(), goodSize, 30000);
        // Group and other read bits must be gone from the box, and other read and execute bits
        // from the directory.
        QCOMPARE(QFileInfo(boxPath).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(dataDir).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        stop(second);
        // After the second run the device identity is still present in the kept frames.
        QCOMPARE(readFrames(boxPath).value("windows-device-id").isEmpty(), false);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
