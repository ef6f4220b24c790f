/*
 * Runs the qev-inspect executable from QEV_BUILD_DIR against a local provider with a catalogue of
 * 12 and checks its exit code and JSON output. The xtream command must print counts and
 * categories, fail on wrong credentials, and the m3u command with --items must print one JSON
 * object per line.
 */
#include "support/provider_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// The diagnostic tool against the local provider: what a user whose playlist does not load
// would run.
class InspectTest : public QObject
{
    Q_OBJECT
private:
    ProviderProcess m_provider;

    static QString program() { return qEnvironmentVariable("QEV_BUILD_DIR") + "/qev-inspect"; }

    // Runs synchronously for up to 120 s, killing the process if it has not finished; only
    // standard output is returned, and the exit code goes through the pointer.
    static QByteArray run(const QStringList &arguments, int *exitCode)
    {
        QProcess process;
        process.start(program(), arguments);
        if (!process.waitForFinished(120000))
            process.kill();
        *exitCode = process.exitCode();
        return process.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_provider.start({}, {"--catalogue-size", "12"}), qPrintable(m_provider.errorString()));
    }

    void summarisesTheXtreamAccount()
    {
        int code = -1;
        const QByteArray out =
            run({"xtream", m_provider.baseUrl(), ProviderProcess::demoUser, ProviderProcess::demoPassword},
                &code);
        QCOMPARE(code, 0);
        // Each count matches the provider's --catalogue-size of 12.
        const QJsonObject counts = QJsonDocument::fromJson(out).object().value("counts").toObject();
        QCOMPARE(counts.value("movies").toInt(), 12);
        QCOMPARE(counts.value("series").toInt(), 12);
        QCOMPARE(counts.value("channels").toInt(), 12);
        // Pseudo-categories come first.
        const QJsonArray movieCategories = QJsonDocument::fromJson(out)
                                               .object()
                                               .value("categories")
                                               .toObject()
                                               .value("movie_categories")
                                               .toArray();
        // The first movie category must be "all".
        QCOMPARE(movieCategories.first().toString(), QStringLiteral("all"));
    }

    void failsClearlyOnWrongCredentials()
    {
        int code = -1;
        run({"xtream", m_provider.baseUrl(), "nobody", "wrong"}, &code);
        // Only a non-zero exit is required; the output is not read.
        QVERIFY(code != 0);
    }

    void listsM3uItemsOnePerLine()
    {
        int code = -1;
        const QByteArray out = run({"m3u", m_provider.m3uPlaylistUrl(), "--items"}, &code);
        QCOMPARE(code, 0);
        QSet<QString> kinds;
        int lines = 0;
        // Blank lines are skipped; every other line must parse as a non-empty JSON object.
        for (const QByteArray &line : out.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject item = QJsonDocument::fromJson(line).object();
            QVERIFY2(!item.isEmpty(), line.constData());
            kinds.insert(item.value("kind").toString());
            ++lines;
        }
        // More than 36 items and at least three distinct kinds.
        QVERIFY(lines > 36);
        QVERIFY(kinds.size() >= 3);
    }
};

QTEST_GUILESS_MAIN(InspectTest)
#include "tst_inspect.moc"
