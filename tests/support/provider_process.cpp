/*
 * Runs the provider program as a child process for tests and talks to it over HTTP on 127.0.0.1.
 * start() launches it on port 0 with a data folder, a temporary one when none is given, and reads
 * the port from the first line it prints. Every later query depends on that port and returns empty
 * while it is zero. stop() ends the child, first with terminate and then by force, and start() and
 * the destructor both call it, so one object can be started again.
 */
#include "provider_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <httplib.h>

namespace {

QString buildDir()
{
    // When CTest sets the build folder, it is used without any search.
    const QString fromCTest = qEnvironmentVariable("QEV_BUILD_DIR");
    if (!fromCTest.isEmpty())
        return fromCTest;
    // Run by hand: test executables live in build/tests, the provider in build.
    QDir dir(QCoreApplication::applicationDirPath());
    // Checks the executable's folder and then up to two parents, for example build/tests and then
    // build. If the provider is found in none of them, the executable's folder is returned anyway.
    for (int up = 0; up < 3; ++up) {
        if (QFileInfo::exists(dir.filePath("qev-provider")))
            return dir.absolutePath();
        dir.cdUp();
    }
    return QCoreApplication::applicationDirPath();
}

} // namespace

ProviderProcess::~ProviderProcess()
{
    stop();
}

QString ProviderProcess::executable()
{
    return QDir(buildDir()).filePath("qev-provider");
}

// One media cache shared by every run in the build folder, unlike the per-run data folder.
QString ProviderProcess::sharedMediaCache()
{
    return QDir(buildDir()).filePath("test-provider-media");
}

bool ProviderProcess::start(const QString &dataDir, const QStringList &extraArguments, int timeoutMs)
{
    stop();
    m_error.clear();
    if (dataDir.isEmpty()) {
        // The temporary folder belongs to the object, so it outlasts stop() and goes only when a
        // later start replaces it or the object is destroyed.
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_tempDir->path();
    } else {
        m_dataDir = dataDir;
    }
    m_process = std::make_unique<QProcess>();
    // The provider's own diagnostics go to the test's stderr, where a failure shows them.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The provider also stops when this process's end of its stdin closes, so a crashed or
    // killed test leaves no provider behind.
    QStringList arguments{
        "--port", "0", "--data", m_dataDir, "--media-cache", sharedMediaCache(), "--stop-on-stdin-eof"};
    // With port 0 the provider picks a free port, which it must print on its first line of output.
    m_process->start(executable(), arguments + extraArguments);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = "cannot start " + executable() + ": " + m_process->errorString();
        return false;
    }
    static const QRegularExpression portPattern(R"(http://127\.0\.0\.1:(\d+))");
    QByteArray output;
    const QDeadlineTimer deadline(timeoutMs);
    // Reads stdout in waits of up to 100 ms until a full first line arrives, failing if the child
    // stops running or the deadline passes first.
    while (!output.contains('\n')) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired()) {
            m_error = "qev-provider did not announce its port: " + QString::fromLocal8Bit(output);
            stop();
            return false;
        }
        m_process->waitForReadyRead(100);
        output += m_process->readAllStandardOutput();
    }
    const auto match = portPattern.match(QString::fromLocal8Bit(output.left(output.indexOf('\n'))));
    m_port = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (m_port <= 0) {
        m_error = "unexpected first line: " + QString::fromLocal8Bit(output);
        stop();
        return false;
    }
    return true;
}

void ProviderProcess::stop()
{
    // terminate() first, then kill() if the child has not finished within 10 s; the process object
    // is dropped either way.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    // Port 0 makes control() and playRequests() return empty until the next successful start.
    m_port = 0;
}

bool ProviderProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString ProviderProcess::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString ProviderProcess::xtreamPlaylistUrl(const QString &output) const
{
    // The demo credentials and the output value are inserted as they are; for example, output "ts"
    // ends the URL in "&type=m3u_plus&output=ts".
    return QStringLiteral("%1/get.php?username=%2&password=%3&type=m3u_plus&output=%4")
        .arg(baseUrl(), demoUser, demoPassword, output);
}

QJsonArray ProviderProcess::requestsOf(const std::string &body)
{
    // Gives an empty array when the body is not a JSON object or has no "requests" array.
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object().value("requests").toArray();
}

QJsonObject ProviderProcess::control(const QString &target) const
{
    if (m_port <= 0)
        return {};
    httplib::Client client("127.0.0.1", m_port);
    // Waits up to ten seconds for an answer; no answer or a status other than 200 yields an empty
    // object.
    client.set_read_timeout(10, 0);
    const auto answer = client.Get(target.toStdString());
    if (!answer || answer->status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object();
}

QStringList ProviderProcess::openStreams() const
{
    QStringList paths;
    for (const QJsonValue &path : control(QStringLiteral("/control/streams")).value("open").toArray())
        paths << path.toString();
    return paths;
}

QStringList ProviderProcess::playRequests(bool clear) const
{
    if (m_port <= 0)
        return {};
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(10, 0);
    // The clear flag is passed to the provider as clear=1 on the same endpoint.
    const auto answer = client.Get(clear ? "/control/requests?clear=1" : "/control/requests");
    if (!answer || answer->status != 200)
        return {};
    QStringList targets;
    for (const QJsonValue &request : requestsOf(answer->body))
        targets << request["target"].toString();
    return targets;
}
