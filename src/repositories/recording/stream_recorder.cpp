#include "repositories/recording/stream_recorder.h"

#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_properties.h"
#include "shared/utils/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>

#include <mpv/client.h>

namespace {

StreamRecorder::FreeSpaceProbe &probeSetting()
{
    static StreamRecorder::FreeSpaceProbe probe;
    return probe;
}

// Whether libmpv knows the format of every audio and video track (a file is written only then).
bool tracksDescribed(MpvPlayer &player)
{
    const QVariantList tracks = player.engine().property(MpvName::trackList).toList();
    for (const QVariant &value : tracks) {
        const QVariantMap track = value.toMap();
        const QString type = track.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("audio") &&
            (track.value(QStringLiteral("demux-samplerate")).toInt() <= 0 ||
             track.value(QStringLiteral("demux-channel-count")).toInt() <= 0))
            return false;
        if (type == QLatin1String("video") && track.value(QStringLiteral("demux-w")).toInt() <= 0)
            return false;
    }
    return true;
}

std::function<QString(const QString &)> &redirectSetting()
{
    static std::function<QString(const QString &)> redirect;
    return redirect;
}

// The program is quitting: its event loop has ended or is about to.
bool &quittingFlag()
{
    static bool quitting = false;
    return quitting;
}

void watchQuit()
{
    static bool watched = false;
    if (watched || !QCoreApplication::instance())
        return;
    watched = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { quittingFlag() = true; });
}

} // namespace

void StreamRecorder::setOutputRedirect(std::function<QString(const QString &)> redirect)
{
    redirectSetting() = std::move(redirect);
}

void StreamRecorder::setFreeSpaceProbe(FreeSpaceProbe probe)
{
    probeSetting() = std::move(probe);
}

qint64 StreamRecorder::freeSpace(const QString &folder)
{
    if (probeSetting())
        return probeSetting()(folder);
    return QStorageInfo(folder).bytesAvailable();
}

StreamRecorder *StreamRecorder::of(MpvPlayer *player)
{
    if (!player)
        return nullptr;
    const auto recorders = player->findChildren<StreamRecorder *>(QString(), Qt::FindDirectChildrenOnly);
    for (StreamRecorder *recorder : recorders)
        if (!recorder->m_stopping)
            return recorder;
    return nullptr;
}

QString StreamRecorder::start(MpvPlayer *player, RecordingLibrary &library, const QString &title,
                              const QString &channelName, const QDateTime &started)
{
    if (!player || player->isReleased() || !player->isValid())
        return QStringLiteral("Nothing plays that could be recorded");
    if (of(player))
        return QStringLiteral("This stream is being recorded already");
    const QString folder = library.folder();
    // A real file tells whether the folder takes writes (permissions alone do not, for root or
    // on a read-only disk).
    QTemporaryFile probe(folder + QStringLiteral("/.qev-write-check-XXXXXX"));
    if (!QDir().mkpath(folder) || !probe.open())
        return QStringLiteral("Cannot record: the folder %1 cannot be written")
            .arg(QDir::toNativeSeparators(folder));
    probe.remove();
    if (freeSpace(folder) < startFreeBytes)
        return QStringLiteral("Cannot record: less than 1 GiB is free in %1")
            .arg(QDir::toNativeSeparators(folder));

    auto *recorder = new StreamRecorder(player, library);
    const QString finalName = library.finalFileName(title, started);
    recorder->m_plannedName = finalName;
    recorder->m_temporaryPath = library.pathOf(RecordingLibrary::tempFileName(finalName));
    if (redirectSetting())
        recorder->m_temporaryPath = redirectSetting()(recorder->m_temporaryPath);
    else
        recorder->m_lock = std::make_unique<RecordingFileLock>(recorder->m_temporaryPath);
    recorder->m_entry.title = title;
    recorder->m_entry.channelName = channelName;
    recorder->m_entry.started = started;
    int error = 0;
    if (tracksDescribed(*player)) {
        error = player->engine().setPropertyNow(MpvName::streamRecord, recorder->m_temporaryPath);
    } else {
        // The quick look a live stream opens with may have missed its audio's format, and the
        // file cannot be written without it: the stream opens again, looked at for longer, and
        // records from its start.
        recorder->m_reopening = true;
        recorder->m_awaitingStart = true;
        const bool reopened = player->reopenWith(
            {{QString::fromLatin1(MpvName::streamRecord), recorder->m_temporaryPath},
             {QString::fromLatin1(MpvName::demuxerLavfAnalyzeDuration), QStringLiteral("1.5")}});
        recorder->m_reopening = false;
        if (!reopened)
            error = MPV_ERROR_UNINITIALIZED;
    }
    if (error < 0) {
        // The file the lock made stays only when libmpv wrote to it.
        if (recorder->m_lock && QFileInfo(recorder->m_temporaryPath).size() == 0)
            QFile::remove(recorder->m_temporaryPath);
        recorder->m_lock.reset();
        recorder->m_stopping = true;
        recorder->deleteLater();
        return QStringLiteral("Cannot record: %1").arg(QString::fromUtf8(mpv_error_string(error)));
    }
    qCInfo(lcPlayer) << "recording" << title << "to" << recorder->m_temporaryPath;
    watchQuit();
    recorder->m_elapsed.start();
    recorder->m_checker.start();
    return {};
}

StreamRecorder::StreamRecorder(MpvPlayer *player, RecordingLibrary &library)
    : QObject(player), m_player(player), m_library(&library)
{
    m_checker.setInterval(1000);
    connect(&m_checker, &QTimer::timeout, this, &StreamRecorder::check);
    // libmpv would start the file again from nothing for the next stream: it is closed first.
    connect(player, &MpvPlayer::aboutToOpen, this, [this] {
        if (!m_reopening)
            stop(Outcome::stopped);
    });
    connect(player, &MpvPlayer::releasing, this, [this] { stop(Outcome::stopped); });
    connect(player->state(), &MpvPlayerState::completedChanged, this, [this](bool completed) {
        // The end of the stream recorded; a file replaced by the reopening is not it.
        if (completed && !m_awaitingStart)
            stop(Outcome::streamEnded);
    });
    connect(player->state(), &MpvPlayerState::playbackStarted, this, [this] { m_awaitingStart = false; });
}

QString StreamRecorder::elapsedText() const
{
    const qint64 total = elapsedMs() / 1000;
    const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return hours > 0 ? QStringLiteral("%1:%2:%3").arg(hours).arg(two(minutes), two(seconds))
                     : QStringLiteral("%1:%2").arg(two(minutes), two(seconds));
}

void StreamRecorder::check()
{
    if (m_stopping)
        return;
    if (freeSpace(QFileInfo(m_temporaryPath).absolutePath()) < keepFreeBytes) {
        stop(Outcome::diskFull);
        return;
    }
    const qint64 size = QFileInfo(m_temporaryPath).size();
    const MpvPlayerState *state = m_player ? m_player->state() : nullptr;
    if (size > m_lastSize) {
        m_stillSeconds = 0;
    } else if (state && !state->buffering() && !state->completed() && state->position() > 0) {
        // The stream keeps arriving (also while paused, into the pause buffer); the file must
        // follow it.
        if (++m_stillSeconds >= stallSeconds) {
            stop(Outcome::writeFailed);
            return;
        }
    }
    m_lastSize = size;
}

void StreamRecorder::stop(Outcome outcome)
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_outcome = outcome;
    m_entry.lengthMs = elapsedMs();
    m_checker.stop();
    // libmpv closes the file on its own thread; the engine may go meanwhile, this may not.
    setParent(nullptr);
    if (m_player && !m_player->isReleased())
        m_player->engine().setPropertyNow(MpvName::streamRecord, QString());
    m_closing.start();
    waitForClose();
}

bool StreamRecorder::stillOpen(const QString &path, int ours)
{
    // Linux lists the process's open files; elsewhere the file counts as closed.
    const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd"))
                                          .entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    const QString wanted = QFileInfo(path).absoluteFilePath();
    const QString lock = QString::number(ours);
    return std::any_of(descriptors.cbegin(), descriptors.cend(), [&](const QFileInfo &descriptor) {
        return descriptor.fileName() != lock && descriptor.symLinkTarget() == wanted;
    });
}

void StreamRecorder::waitForClose()
{
    // Once the program is quitting no timer fires again: the close is waited for here.
    const bool quitting = quittingFlag() || QCoreApplication::closingDown() || !QCoreApplication::instance();
    const int lock = m_lock ? m_lock->descriptor() : -1;
    while (stillOpen(m_temporaryPath, lock) && m_closing.elapsed() < closeWaitMs) {
        if (!quitting) {
            QTimer::singleShot(20, this, &StreamRecorder::waitForClose);
            return;
        }
        QThread::msleep(20);
    }
    finish();
}

void StreamRecorder::finish()
{
    const Outcome outcome = m_outcome;
    const QFileInfo written(m_temporaryPath);
    const qint64 size = written.exists() ? written.size() : 0;
    QString message = userMessage(outcome, m_entry.title);
    if (size <= 0) {
        QFile::remove(m_temporaryPath);
        if (outcome == Outcome::stopped || outcome == Outcome::streamEnded)
            message = QStringLiteral("Nothing was recorded of %1").arg(m_entry.title);
    } else if (m_library) {
        // A file cut short by a write failure may be damaged: its name says so.
        const QString title =
            outcome == Outcome::writeFailed ? m_entry.title + QStringLiteral(" (incomplete)") : m_entry.title;
        // The name chosen at the start is ours (its temporary twin made it look taken since).
        const QString finalName =
            outcome != Outcome::writeFailed && !QFileInfo::exists(m_library->pathOf(m_plannedName))
                ? m_plannedName
                : m_library->finalFileName(title, m_entry.started);
        const QString finalPath = m_library->pathOf(finalName);
        if (QFile::rename(m_temporaryPath, finalPath)) {
            m_finalPath = finalPath;
            m_entry.fileName = finalName;
            m_entry.bytes = size;
            m_library->add(m_entry);
        } else {
            message = QStringLiteral("The recording could not be named: it is kept as %1")
                          .arg(QDir::toNativeSeparators(m_temporaryPath));
        }
    }
    m_lock.reset();
    qCInfo(lcPlayer) << "recording of" << m_entry.title << "ended:" << outcome << size << "bytes"
                     << m_finalPath;
    emit finished(m_finalPath, outcome, message);
    deleteLater();
}

QString StreamRecorder::userMessage(Outcome outcome, const QString &title)
{
    switch (outcome) {
    case Outcome::stopped:
        return QStringLiteral("Recording saved: %1").arg(title);
    case Outcome::diskFull:
        return QStringLiteral("Recording stopped: the disk is full (what was recorded is kept)");
    case Outcome::writeFailed:
        return QStringLiteral("Recording failed: the file could not be written");
    case Outcome::streamEnded:
        return QStringLiteral("Recording stopped: the stream ended");
    }
    return {};
}
