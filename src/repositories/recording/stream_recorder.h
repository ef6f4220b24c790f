#pragma once

#include "repositories/recording/recording_library.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class MpvPlayer;

// Writes what one engine receives to a file in the recordings folder, as it arrives (libmpv's
// stream recording: the packets are copied into MPEG-TS, never decoded again). The file has a
// hidden temporary name while it is written and takes its final name once closed, so a crash or
// a failure never leaves a half-written file named as complete.
//
// It stops by itself when the disk runs low, when nothing reaches the file although the stream
// plays (a write failure), when the stream ends and when the engine goes; each time the file is
// closed and the library told.
class StreamRecorder : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { stopped, diskFull, writeFailed, streamEnded };
    Q_ENUM(Outcome)

    // Free space needed to start, and kept while recording.
    static constexpr qint64 startFreeBytes = qint64(1) << 30;
    static constexpr qint64 keepFreeBytes = qint64(64) << 20;
    // A file that does not grow for this long while its stream plays is not being written.
    static constexpr int stallSeconds = 8;

    // The free space of the disk holding a folder; tests put in their own.
    using FreeSpaceProbe = std::function<qint64(const QString &folder)>;
    static void setFreeSpaceProbe(FreeSpaceProbe probe);
    static qint64 freeSpace(const QString &folder);

    // Where the file is written instead of its temporary name (tests point it at a file that
    // fails every write); empty: the temporary name.
    static void setOutputRedirect(std::function<QString(const QString &temporaryPath)> redirect);

    // The recorder of a player, or null when it records nothing.
    static StreamRecorder *of(MpvPlayer *player);
    static bool isRecording(MpvPlayer *player) { return of(player) != nullptr; }

    // Starts recording what the player plays under a name made of `title` and `started`; an
    // error text for the user when it cannot (nothing is started then).
    static QString start(MpvPlayer *player, RecordingLibrary &library, const QString &title,
                         const QString &channelName, const QDateTime &started = QDateTime::currentDateTime());

    QString title() const { return m_entry.title; }
    qint64 elapsedMs() const { return m_elapsed.isValid() ? m_elapsed.elapsed() : 0; }
    // "mm:ss" (or "h:mm:ss") since the start.
    QString elapsedText() const;
    QString temporaryPath() const { return m_temporaryPath; }
    // The file's name once closed (empty before).
    QString finalPath() const { return m_finalPath; }

    // Closes the file and gives it its name (finished tells when); the recorder is deleted
    // afterwards and of() no longer finds it from now on.
    void stop(Outcome outcome = Outcome::stopped);
    // How long a closing file is waited for.
    static constexpr int closeWaitMs = 5000;

    bool isStopping() const { return m_stopping; }
    // Checks disk, file and stream; the one-second timer calls it, tests may too.
    void check();

signals:
    // The file is closed: its final path ("" when nothing was kept), why it stopped and a text
    // for the user (empty for a stop asked for).
    void finished(const QString &path, StreamRecorder::Outcome outcome, const QString &message);

private:
    StreamRecorder(MpvPlayer *player, RecordingLibrary &library);
    static QString userMessage(Outcome outcome, const QString &title);
    // Whether a descriptor of this process other than `ours` is open on the file.
    static bool stillOpen(const QString &path, int ours);
    void waitForClose();
    void finish();

    QPointer<MpvPlayer> m_player;
    QPointer<RecordingLibrary> m_library;
    RecordingEntry m_entry;
    QString m_plannedName;
    QString m_temporaryPath;
    // Tells other processes the temporary file is being written, until it has its name.
    std::unique_ptr<RecordingFileLock> m_lock;
    QString m_finalPath;
    QElapsedTimer m_elapsed;
    QTimer m_checker;
    qint64 m_lastSize{-1};
    int m_stillSeconds{0};
    bool m_stopping{false};
    Outcome m_outcome{Outcome::stopped};
    QElapsedTimer m_closing;
    // The stream is being opened again for this recording (not a change of stream).
    bool m_reopening{false};
    // Reopened for the recording and not yet playing again.
    bool m_awaitingStart{false};
};
