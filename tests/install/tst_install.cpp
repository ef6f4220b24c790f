// Installs the build into a temporary prefix with `cmake --install` and checks the installed
// layout: the programs start from there and find their files, the launcher and the AppStream
// file pass the desktop validators, the icon comes in the sizes its folders name, and the
// player keeps its data in the XDG data folder, not under the prefix.
#include <QDirIterator>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString appId = QStringLiteral("io.github.qevplayer.QevPlayer");

struct Run
{
    bool finished{false};
    int exitCode{-1};
    QString out;
    QString err;
};

QStringList treeOf(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_prefix;
    QTemporaryDir m_scratch;

    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QString freshFolder(const QString &name) const
    {
        const QString path = m_scratch.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // Headless, the installed bin/ first on PATH, no setting overridden from outside, and the
    // XDG folders inside the scratch folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *key : {"APP_VERSION", "SERVICE_BASE_URL", "PLAYLIST_PAGE_URL", "TRAILER_SITE_URL",
                                "SCRAMBLER_ALPHABET", "DEFAULT_LOCK_CODE"})
            env.remove(QString::fromLatin1(key));
        env.insert("PATH", installed("bin") + ':' + env.value("PATH"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_DATA_HOME", m_scratch.filePath("xdg-data"));
        env.insert("XDG_CONFIG_HOME", m_scratch.filePath("xdg-config"));
        env.insert("XDG_CACHE_HOME", m_scratch.filePath("xdg-cache"));
        return env;
    }

    // QProcess looks a bare name up in this process's PATH and passes the full path on; a shell
    // finds it in the child's PATH and passes the bare name as argv[0], as a launcher does.
    static void start(QProcess &process, const QString &program, const QStringList &arguments)
    {
        if (program.contains(u'/'))
            process.start(program, arguments);
        else
            process.start("/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\"", program} + arguments);
    }

    Run run(const QString &program, const QStringList &arguments, const QString &workDir = QString())
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(workDir.isEmpty() ? freshFolder("cwd") : workDir);
        start(process, program, arguments);
        Run result;
        result.finished = process.waitForFinished(120000);
        if (!result.finished) {
            process.kill();
            process.waitForFinished();
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    static QString describe(const Run &run)
    {
        return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(run.exitCode).arg(run.out, run.err);
    }

    static QString tool(const char *name, const char *package)
    {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (path.isEmpty())
            qWarning("%s is missing: install %s (scripts/setup)", name, package);
        return path;
    }

    // The [Desktop Entry] group of a desktop file as key/value pairs.
    static QHash<QString, QString> desktopEntry(const QString &path)
    {
        QHash<QString, QString> entry;
        bool inGroup = false;
        for (const QByteArray &raw : readAll(path).split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u'['))
                inGroup = line == QLatin1String("[Desktop Entry]");
            else if (inGroup && line.contains(u'=') && !line.startsWith(u'#'))
                entry.insert(line.section(u'=', 0, 0).trimmed(), line.section(u'=', 1).trimmed());
        }
        return entry;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        QVERIFY(m_scratch.isValid());
        const QString buildDir = qEnvironmentVariable("QEV_BUILD_DIR");
        QVERIFY2(!buildDir.isEmpty(), "QEV_BUILD_DIR is set by CTest");
        QString cmake = qEnvironmentVariable("QEV_CMAKE_COMMAND");
        if (cmake.isEmpty())
            cmake = QStandardPaths::findExecutable("cmake");
        QProcess install;
        install.start(cmake, {"--install", buildDir, "--prefix", m_prefix.path()});
        QVERIFY2(install.waitForFinished(120000), "cmake --install did not finish");
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAllStandardError().constData());
    }

    void installsTheFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::addRow("player") << "bin/qev-player" << true;
        QTest::addRow("provider") << "bin/qev-provider" << true;
        QTest::addRow("inspector") << "bin/qev-inspect" << true;
        QTest::addRow("settings") << "share/qev-player/.env" << false;
        QTest::addRow("launcher") << "share/applications/" + appId + ".desktop" << false;
        QTest::addRow("metainfo") << "share/metainfo/" + appId + ".metainfo.xml" << false;
        QTest::addRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + appId + ".svg" << false;
    }
    void installsTheFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo file(installed(path));
        QVERIFY2(file.isFile(), qPrintable(path));
        QVERIFY(file.size() > 0);
        QCOMPARE(file.isExecutable(), executable);
    }

    // Programs only: the settings live under share/, the data in the XDG data folder.
    void binHoldsOnlyThePrograms()
    {
        QCOMPARE(QDir(installed("bin")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"qev-inspect", "qev-player", "qev-provider"}));
    }

    void iconSizesMatchTheirFolders()
    {
        const QDir hicolor(installed("share/icons/hicolor"));
        QList<int> sizes;
        for (const QString &folder : hicolor.entryList({"*x*"}, QDir::Dirs)) {
            const int size = folder.section(u'x', 0, 0).toInt();
            QCOMPARE(folder, QStringLiteral("%1x%1").arg(size));
            QImageReader reader(hicolor.filePath(folder + "/apps/" + appId + ".png"));
            QCOMPARE(reader.format(), QByteArray("png"));
            QCOMPARE(reader.size(), QSize(size, size));
            QVERIFY2(reader.read().pixelColor(size / 2, size / 2).alpha() == 255,
                     qPrintable(folder + ": the badge is opaque in its middle"));
            sizes << size;
        }
        // Menus, panels and docks ask for these; software centres for 128 and up.
        for (int needed : {16, 24, 32, 48, 64, 128, 256})
            QVERIFY2(sizes.contains(needed), qPrintable(QStringLiteral("no %1x%1 icon").arg(needed)));
    }

    void programsStartFromThePrefix_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::addRow("player help") << "qev-player" << QStringList{"--help"} << 0 << "--data-dir DIR";
        QTest::addRow("provider help") << "qev-provider" << QStringList{"--help"} << 0 << "--port";
        QTest::addRow("inspector usage") << "qev-inspect" << QStringList{} << 2 << "usage: qev-inspect m3u";
    }
    void programsStartFromThePrefix()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        // Found through PATH, as a launcher or a shell starts it.
        QCOMPARE(QStandardPaths::findExecutable(program, {installed("bin")}), installed("bin/" + program));
        const Run result = run(program, arguments);
        QVERIFY2(result.finished && result.exitCode == exitCode, qPrintable(describe(result)));
        QVERIFY2((result.out + result.err).contains(expected), qPrintable(describe(result)));
    }

    // The installed player reads share/qev-player/.env however it is started: by its bare name
    // from PATH (argv[0] has no folder), by its full path, or through a link elsewhere.
    void playerReadsTheInstalledSettings_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("from PATH") << "path";
        QTest::addRow("by full path") << "full";
        QTest::addRow("through a link") << "link";
    }
    void playerReadsTheInstalledSettings()
    {
        QFETCH(QString, how);
        const QString envPath = installed("share/qev-player/.env");
        const QByteArray shipped = readAll(envPath);
        QVERIFY(shipped.contains("APP_VERSION="));
        QByteArray marked;
        for (const QByteArray &line : shipped.split('\n'))
            marked +=
                (line.startsWith("APP_VERSION=") ? QByteArray("APP_VERSION=4.5.6-installed") : line) + '\n';
        QVERIFY(writeAll(envPath, marked));
        auto restore = qScopeGuard([&] { writeAll(envPath, shipped); });

        QString program = QStringLiteral("qev-player");
        if (how == QLatin1String("full")) {
            program = installed("bin/qev-player");
        } else if (how == QLatin1String("link")) {
            program = freshFolder("links") + "/qev-player";
            QFile::remove(program);
            QVERIFY(QFile::link(installed("bin/qev-player"), program));
        }
        // Started from a folder whose own .env must not be read.
        const QString workDir = freshFolder("cwd-with-env");
        QVERIFY(writeAll(workDir + "/.env", "APP_VERSION=wrong-folder\n"));
        const Run result = run(program, {"--version"}, workDir);
        QVERIFY2(result.finished && result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(result.out, QStringLiteral("QEV Player 4.5.6-installed\n"));
    }

    void launcherValidates()
    {
        const QString validator = tool("desktop-file-validate", "desktop-file-utils");
        QVERIFY(!validator.isEmpty());
        const QString path = installed("share/applications/" + appId + ".desktop");
        const Run result = run(validator, {path});
        QVERIFY2(result.finished && result.exitCode == 0, qPrintable(describe(result)));
        // Hints and warnings are printed with exit code 0; the file has none.
        QVERIFY2(result.out.isEmpty() && result.err.isEmpty(), qPrintable(describe(result)));

        const QHash<QString, QString> entry = desktopEntry(path);
        QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
        QCOMPARE(entry.value("Categories"), QStringLiteral("AudioVideo;Video;Player;TV;"));
        QCOMPARE(entry.value("Icon"), appId);
        const QString command = entry.value("Exec").section(u' ', 0, 0);
        QVERIFY2(QFileInfo(installed("bin/" + command)).isExecutable(), qPrintable(entry.value("Exec")));
    }

    void metainfoValidates()
    {
        const QString validator = tool("appstreamcli", "appstream");
        QVERIFY(!validator.isEmpty());
        const QString path = installed("share/metainfo/" + appId + ".metainfo.xml");
        const Run result = run(validator, {"validate", "--no-net", path});
        QVERIFY2(result.finished && result.exitCode == 0, qPrintable(describe(result)));

        QXmlStreamReader xml(readAll(path));
        QString id, launchable, binary, newestRelease;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("id"))
                id = xml.readElementText();
            else if (xml.name() == QLatin1String("launchable"))
                launchable = xml.readElementText();
            else if (xml.name() == QLatin1String("binary"))
                binary = xml.readElementText();
            else if (xml.name() == QLatin1String("release") && newestRelease.isEmpty())
                newestRelease = xml.attributes().value("version").toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, appId);
        QVERIFY(QFileInfo::exists(installed("share/applications/" + launchable)));
        QVERIFY(QFileInfo(installed("bin/" + binary)).isExecutable());
        // Releases are listed newest first; the newest is the version the program reports.
        const Run version = run("qev-player", {"--version"});
        QCOMPARE(version.out, "QEV Player " + newestRelease + '\n');
    }

    // A full start: the interface loads from the installed program alone, the local store goes
    // to $XDG_DATA_HOME, and nothing is written under the prefix or the working folder.
    void playerKeepsItsDataInTheXdgFolder()
    {
        const QStringList prefixBefore = treeOf(m_prefix.path());
        const QString workDir = freshFolder("cwd-empty");
        QProcessEnvironment env = environment();
        // Nothing answers on port 1: the player starts from what it has stored.
        env.insert("SERVICE_BASE_URL", "http://127.0.0.1:1/api/");
        env.insert("PLAYLIST_PAGE_URL", "http://127.0.0.1:1");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workDir);
        start(process, "qev-player", {});
        QVERIFY(process.waitForStarted(60000));
        const QString box = m_scratch.filePath("xdg-data/QEV/QEV Player/localData/hive-qev-box.hive");
        // The device identity is stored once the window is up and the event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(
            readAll(box).contains("windows-device-id") || process.state() == QProcess::NotRunning, 120000);
        const bool wasRunning = process.state() == QProcess::Running;
        process.terminate();
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(30000);
        }
        QVERIFY2(wasRunning, process.readAllStandardError().constData());
        QCOMPARE(treeOf(m_prefix.path()), prefixBefore);
        QCOMPARE(treeOf(workDir), QStringList());
    }
};

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
