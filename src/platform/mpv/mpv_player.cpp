#include "platform/mpv/mpv_player.h"

#include "platform/mpv/mpv_engine_pool.h"
#include "platform/mpv/mpv_gl_contexts.h"
#include "platform/mpv/mpv_properties.h"
#include "shared/utils/logging.h"
#include "shared/utils/stream_address.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>
#include <qplatformdefs.h>

#include <cerrno>
#include <csignal>

#include <mpv/client.h>

MpvPlayer::MpvPlayer(QObject *parent) : MpvPlayer(MpvOptions::fromEnvironment(), parent) {}

MpvPlayer::MpvPlayer(const MpvOptions &options, QObject *parent)
    : QObject(parent), m_engine(MpvEnginePool::shared().take(options)), m_fastStart(options.fastStart)
{
    static int players = 0;
    m_serial = ++players;
    // A kept engine brings its render context along.
    if (m_engine->hasSoftwareContext())
        m_renderContexts = 1;
    m_state = new MpvPlayerState(*m_engine, this);
    connect(m_engine.get(), &MpvEngine::commandFinished, this, &MpvPlayer::onCommandFinished);
    connect(m_engine.get(), &MpvEngine::released, this, &MpvPlayer::released);
    connect(m_engine.get(), &MpvEngine::fileEnded, this, &MpvPlayer::onFileEnded);
    connect(m_engine.get(), &MpvEngine::fileStarted, this, [this] {
        m_starting = true;
        m_contextLostWhileStarting = !canStartVideo();
    });
    connect(m_engine.get(), &MpvEngine::playbackRestarted, this, [this] {
        m_starting = false;
        m_contextLostWhileStarting = false;
    });
}

MpvPlayer::~MpvPlayer()
{
    release();
}

namespace {

// libmpv's per-file options for the headers: they hold for that file and are undone when it
// ends. Further headers go in one list option whose items are split at commas.
QVariantMap headerOptions(const StreamHeaders &headers)
{
    QVariantMap options;
    QStringList fields;
    for (const auto &[name, value] : headers.headers()) {
        if (name == QLatin1String("User-Agent"))
            options.insert(QStringLiteral("user-agent"), value);
        else if (name == QLatin1String("Referer"))
            options.insert(QStringLiteral("referrer"), value);
        else
            fields << QString(name + QLatin1String(": ") + value)
                          .replace(QLatin1Char(','), QLatin1String("\\,"));
    }
    if (!fields.isEmpty())
        options.insert(QStringLiteral("http-header-fields"), fields.join(QLatin1Char(',')));
    return options;
}

MpvPlayer::Timeshift &timeshiftSetting()
{
    static MpvPlayer::Timeshift setting;
    return setting;
}

} // namespace

void MpvPlayer::setTimeshift(const Timeshift &timeshift)
{
    timeshiftSetting() = timeshift;
}

MpvPlayer::Timeshift MpvPlayer::timeshift()
{
    return timeshiftSetting();
}

QString MpvPlayer::timeshiftFolder()
{
    const Timeshift setting = timeshiftSetting();
    const QString base = setting.cacheFolder.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                   QStringLiteral("/timeshift")
                             : setting.cacheFolder;
    return base + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid());
}

void MpvPlayer::removeLeftoverPauseBuffers()
{
    // libmpv deletes its cache file as it opens it, so only a program killed in that moment
    // leaves one behind; each program keeps its files in a folder named by its process id.
    QDir base(QFileInfo(timeshiftFolder()).path());
    const QString own = QString::number(QCoreApplication::applicationPid());
    for (const QFileInfo &entry : base.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        bool numeric = false;
        const qint64 pid = entry.fileName().toLongLong(&numeric);
        if (entry.fileName() == own)
            continue;
        // A folder of a program still running (another instance) is left alone.
        if (numeric && entry.isDir() && pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue;
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

namespace {

std::function<qint64(const QString &)> &freeBytesProbe()
{
    static std::function<qint64(const QString &)> probe;
    return probe;
}

} // namespace

void MpvPlayer::setFreeBytesProbe(std::function<qint64(const QString &)> probe)
{
    freeBytesProbe() = std::move(probe);
}

qint64 MpvPlayer::freeBytesAt(const QString &folder)
{
    if (freeBytesProbe())
        return freeBytesProbe()(folder);
    QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

QVariantMap MpvPlayer::timeshiftOptions(const QString &folder)
{
    const Timeshift setting = timeshiftSetting();
    QDir().mkpath(folder);
    const qint64 seconds = qint64(std::max(1, setting.minutes)) * 60;
    const QString bytes = QString::number(seconds * Timeshift::bytesPerSecond);
    // The packets go to a file libmpv deletes as it opens it, so a paused hour costs disk, not
    // memory, and nothing is left behind. Reading ahead is allowed for the whole buffer (the
    // films' minute would stop a paused stream after a minute), and as much is kept behind the
    // position for rewinding after the pause has been caught up. libmpv only ever appends to
    // the file: the screen renews it once it holds the minutes (LiveTimeshift).
    return {{QStringLiteral("cache"), QStringLiteral("yes")},
            {QStringLiteral("cache-on-disk"), QStringLiteral("yes")},
            {QStringLiteral("cache-dir"), folder},
            {QStringLiteral("cache-secs"), QString::number(seconds + 60)},
            {QStringLiteral("demuxer-max-bytes"), bytes},
            {QStringLiteral("demuxer-max-back-bytes"), bytes}};
}

QString MpvPlayer::pauseBufferFolder() const
{
    return timeshiftFolder() + QLatin1Char('/') + QString::number(m_serial);
}

qint64 MpvPlayer::pauseBufferBytes() const
{
    const QString folder = pauseBufferFolder() + QLatin1Char('/');
    qint64 bytes = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = descriptors.filePath(name);
        if (!QFileInfo(path).symLinkTarget().startsWith(folder))
            continue;
        QT_STATBUF status;
        if (QT_STAT(QFile::encodeName(path).constData(), &status) == 0)
            bytes += qint64(status.st_size);
    }
    return bytes;
}

QFuture<bool> MpvPlayer::open(const QString &address, const StreamHeaders &headers)
{
    return openChecked(address, headers, StreamAddress::isNetworkStream(address));
}

QFuture<bool> MpvPlayer::openFile(const QString &path)
{
    // An absolute path is never read as a protocol ("scheme://") by libmpv.
    return openChecked(path, {}, QDir::isAbsolutePath(path));
}

QFuture<bool> MpvPlayer::openChecked(const QString &address, const StreamHeaders &headers, bool allowed)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    m_requestedAddress = address;
    m_refused = !allowed;
    if (!allowed)
        refuse(address);
    if (!allowed || isReleased() || !isValid()) {
        promise->addResult(false);
        promise->finish();
        return future;
    }
    if (!canStartVideo()) {
        if (m_waitingOpen) {
            m_waitingOpen->addResult(false);
            m_waitingOpen->finish();
        }
        m_waitingAddress = address;
        m_waitingHeaders = headers;
        m_waitingOpen = promise;
        return future;
    }
    sendOpen(address, headers, promise);
    return future;
}

void MpvPlayer::refuse(const QString &address)
{
    qCWarning(lcPlayer).noquote() << "refused to open" << StreamAddress::forLog(address);
    // What played (or waited for a render context) ends as with any open: the screen now
    // belongs to the refused address.
    if (m_waitingOpen) {
        m_waitingOpen->addResult(false);
        m_waitingOpen->finish();
        m_waitingOpen.reset();
    }
    if (!isReleased() && isValid() && !m_openAddress.isEmpty()) {
        emit aboutToOpen();
        m_engine->command({QString::fromLatin1(MpvName::stop)});
    }
    m_openAddress.clear();
    m_openHeaders = {};
    m_state->openRefused(StreamAddress::refusedMessage());
}

bool MpvPlayer::looksLive(const QString &address)
{
    const QUrl url(address);
    const QString path = url.path();
    return path.contains(QLatin1String("/live/")) || path.contains(QLatin1String("timeshift")) ||
           path.endsWith(QLatin1String(".ts")) || path.endsWith(QLatin1String(".m3u8"));
}

bool MpvPlayer::reopenWith(const QVariantMap &fileOptions)
{
    if (isReleased() || !isValid() || m_openAddress.isEmpty() || !canStartVideo())
        return false;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    sendOpen(m_openAddress, m_openHeaders, promise, fileOptions);
    return true;
}

void MpvPlayer::sendOpen(const QString &address, const StreamHeaders &headers,
                         const std::shared_ptr<QPromise<bool>> &promise, const QVariantMap &fileOptions)
{
    emit aboutToOpen();
    // A recording played from the disk is a file like a film (a one-letter scheme is a drive).
    const QString scheme = QUrl(address).scheme();
    const bool streamed = looksLive(address) && scheme.size() > 1 && scheme != QLatin1String("file");
    if (m_fastStart) {
        // A live stream's tracks show up in its first packets, and every tenth of a second of
        // probing delays the first frame; films get more room so that late tracks are found.
        // Applied before the open: requests reach the core in order.
        m_engine->setProperty(MpvName::demuxerLavfAnalyzeDuration, streamed ? 0.1 : 0.5);
    }
    // libmpv keeps the pause flag across files (and keep-open pauses at the end of one): every
    // open starts playing.
    m_engine->setProperty(MpvName::pause, false);
    m_openAddress = address;
    m_openHeaders = headers;
    QVariantMap options = headerOptions(headers);
    // A pause buffer for the stream shown, where the disk has room for it.
    m_openWithPauseBuffer = false;
    if (streamed && m_keepsPauseBuffer) {
        const QString folder = pauseBufferFolder();
        QDir().mkpath(folder);
        m_openWithPauseBuffer = freeBytesAt(folder) >= minimumFreeBytes;
        if (m_openWithPauseBuffer)
            options.insert(timeshiftOptions(folder));
    }
    options.insert(fileOptions);
    const quint64 id =
        options.isEmpty()
            ? m_engine->command({QString::fromLatin1(MpvName::loadfile), address, QStringLiteral("replace")})
            : m_engine->namedCommand({{QStringLiteral("name"), QString::fromLatin1(MpvName::loadfile)},
                                      {QStringLiteral("url"), address},
                                      {QStringLiteral("flags"), QStringLiteral("replace")},
                                      {QStringLiteral("options"), options}});
    m_pendingOpens.insert(id, promise);
}

void MpvPlayer::claimVideo(QObject *view)
{
    m_videoViews.removeAll(view);
    m_videoViews.removeAll(nullptr);
    m_videoViews.append(view);
    emit videoOwnerChanged();
}

void MpvPlayer::unclaimVideo(QObject *view)
{
    const QObject *owner = videoOwner();
    m_videoViews.removeAll(view);
    m_videoViews.removeAll(nullptr);
    if (owner != videoOwner())
        emit videoOwnerChanged();
}

void MpvPlayer::renderContextAttached()
{
    ++m_renderContexts;
    if (m_waitingOpen) {
        sendOpen(m_waitingAddress, m_waitingHeaders, m_waitingOpen);
        m_waitingOpen.reset();
        m_waitingAddress.clear();
        m_waitingHeaders = {};
    } else if (m_videoLost && !m_state->queueAddress().isEmpty()) {
        // The previous view's context went away mid-file and libmpv dropped the video chain;
        // selecting the video track again rebuilds it on the new context.
        m_engine->setProperty("vid", QStringLiteral("no"));
        m_engine->setProperty("vid", QStringLiteral("auto"));
    }
    m_videoLost = false;
}

void MpvPlayer::renderContextDetached()
{
    m_renderContexts = qMax(0, m_renderContexts - 1);
    if (m_renderContexts == 0) {
        m_videoLost = true;
        if (m_starting)
            m_contextLostWhileStarting = true;
        // The scene graph's contexts went (its window closes) under an engine that plays on unseen.
        if (m_keepDecoding && !isReleased())
            attachUnseenContext();
    }
}

void MpvPlayer::attachUnseenContext()
{
    if (MpvGlContexts *contexts = MpvGlContexts::instance())
        contexts->request(this);
    else
        softwareContext();
}

mpv_render_context *MpvPlayer::softwareContext()
{
    if (isReleased())
        return nullptr;
    if (m_engine->hasSoftwareContext())
        return m_engine->softwareContext();
    mpv_render_context *context = m_engine->softwareContext();
    if (context)
        renderContextAttached();
    return context;
}

void MpvPlayer::dropSoftwareContext()
{
    if (!m_engine->hasSoftwareContext())
        return;
    m_engine->freeSoftwareContext();
    renderContextDetached();
}

void MpvPlayer::keepDecodingUnseen(bool keep)
{
    m_keepDecoding = keep;
    if (keep && m_renderContexts == 0)
        attachUnseenContext();
}

void MpvPlayer::onFileEnded(int reason)
{
    const bool lostOutput = m_contextLostWhileStarting && reason == MPV_END_FILE_REASON_ERROR;
    m_starting = false;
    m_contextLostWhileStarting = false;
    if (!lostOutput || m_openAddress.isEmpty() || isReleased())
        return;
    // A view handed over (preview to full window, page to page) while the file was starting:
    // libmpv looked for its video output in between and gave the file up. Open it again, at
    // once when the next view's context is there, else when it comes. An open asked for
    // meanwhile is newer and wins.
    if (m_waitingOpen)
        return;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    if (canStartVideo()) {
        sendOpen(m_openAddress, m_openHeaders, promise);
        return;
    }
    m_waitingAddress = m_openAddress;
    m_waitingHeaders = m_openHeaders;
    m_waitingOpen = promise;
}

void MpvPlayer::onCommandFinished(quint64 id, int error)
{
    auto promise = m_pendingOpens.take(id);
    if (!promise)
        return;
    promise->addResult(error >= 0);
    promise->finish();
}

void MpvPlayer::play()
{
    m_engine->setProperty(MpvName::pause, false);
}

void MpvPlayer::pause()
{
    m_engine->setProperty(MpvName::pause, true);
}

void MpvPlayer::playOrPause()
{
    // The snapshot follows the engine closely enough; two quick toggles still cancel out.
    m_engine->setProperty(MpvName::pause, m_state->playing());
}

void MpvPlayer::seek(qint64 position)
{
    const double seconds = double(qMax<qint64>(position, 0)) / 1e6;
    m_engine->command(
        {QString::fromLatin1(MpvName::seek), QString::number(seconds, 'f', 6), QStringLiteral("absolute")});
}

void MpvPlayer::setVolume(double volume)
{
    if (m_state->muted())
        m_engine->setProperty(MpvName::mute, false);
    m_engine->setProperty(MpvName::volume, volume);
}

void MpvPlayer::setAudioTrackId(const QString &id)
{
    m_engine->setProperty(MpvName::aid, id);
}

void MpvPlayer::setSubtitleTrackId(const QString &id)
{
    m_engine->setProperty(MpvName::sid, id);
}

void MpvPlayer::release()
{
    if (isReleased())
        return;
    emit releasing();
    // The engine leaves first, so that the views see a released player and stop drawing from
    // its render context before the pool may let the engine go.
    std::unique_ptr<MpvEngine> engine = std::exchange(m_engine, MpvEngine::releasedEngine());
    // Its OpenGL context stays with this player's views: the next player of the engine (an
    // unused one waits in the pool) asks for its own.
    if (MpvGlContexts *contexts = MpvGlContexts::instance())
        contexts->drop(engine->handle());
    m_renderContexts = 0;
    m_keepDecoding = false;
    m_state->fileClosed();
    emit released();
    MpvEnginePool::shared().giveBack(std::move(engine));
    for (const auto &promise : std::as_const(m_pendingOpens)) {
        promise->addResult(false);
        promise->finish();
    }
    m_pendingOpens.clear();
    if (m_waitingOpen) {
        m_waitingOpen->addResult(false);
        m_waitingOpen->finish();
        m_waitingOpen.reset();
    }
}
