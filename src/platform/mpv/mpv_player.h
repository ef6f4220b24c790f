#pragma once

#include "platform/mpv/mpv_engine.h"
#include "platform/mpv/mpv_player_state.h"
#include "platform/mpv/mpv_track.h"
#include "platform/mpv/stream_headers.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

struct mpv_render_context;

// The player object of one player screen: one engine, its state snapshot and the operations the
// players use. Every player makes its own instance and releases it when it goes away; the engine
// itself comes from the pool of ready engines and goes back to it (MpvEnginePool).
class MpvPlayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvPlayerState *state READ state CONSTANT)
    Q_PROPERTY(bool released READ isReleased NOTIFY released)

public:
    explicit MpvPlayer(QObject *parent = nullptr);
    explicit MpvPlayer(const MpvOptions &options, QObject *parent = nullptr);
    ~MpvPlayer() override;

    MpvEngine &engine() { return *m_engine; }
    MpvPlayerState *state() const { return m_state; }
    bool isValid() const { return m_engine->isValid(); }
    bool isReleased() const { return m_engine->isReleased(); }

    // Drops what plays and starts the address. The future completes once the engine has accepted
    // the address (true) or refused it (false); playback then goes on by itself. The headers go
    // with this address's requests only: the next open without them sends the engine's own.
    // The address comes from outside (a playlist, a panel, a catch-up template): only a network
    // stream is opened (StreamAddress::isNetworkStream). Anything else is refused: the future
    // gives false, refused() is true and the state reports the refusal as a failed file.
    QFuture<bool> open(const QString &address, const StreamHeaders &headers = {});
    // A file of the program's own on this computer (a recording), by its absolute path.
    QFuture<bool> openFile(const QString &path);
    Q_INVOKABLE void load(const QString &address) { open(address); }
    // Whether the last open asked for was refused for its address.
    bool refused() const { return m_refused; }
    // Opens what plays again with libmpv options for that file only (they end with it); false
    // when nothing was opened yet.
    bool reopenWith(const QVariantMap &fileOptions);
    // The address of the last open asked for, before the engine has taken it too: the engine's
    // own state still names the previous file until then.
    QString requestedAddress() const { return m_requestedAddress; }
    // An open was asked for and its file has not started showing yet.
    bool opening() const { return m_waitingOpen || !m_pendingOpens.isEmpty() || m_starting; }
    // Resumes when paused; harmless while playing.
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void playOrPause();
    // Absolute position in microseconds.
    Q_INVOKABLE void seek(qint64 position);
    // Percent; a muted engine is unmuted first.
    Q_INVOKABLE void setVolume(double volume);
    void setAudioTrack(const MpvTrack &track) { setAudioTrackId(track.id); }
    void setSubtitleTrack(const MpvTrack &track) { setSubtitleTrackId(track.id); }
    // Track ids from the lists, "auto" and "no" included.
    Q_INVOKABLE void setAudioTrackId(const QString &id);
    Q_INVOKABLE void setSubtitleTrackId(const QString &id);
    // Stops the engine and gives it back to the pool; the instance is not used again.
    Q_INVOKABLE void release();

    // Live channels and catch-up streams (by their address) start with shorter stream probing.
    static bool looksLive(const QString &address);

    // The pause buffer of live streams: while a live stream is paused or played behind the
    // broadcast, what arrives is kept (on disk, in `cacheFolder`) for up to `minutes`.
    struct Timeshift
    {
        int minutes{30};
        // Empty: the user's cache folder + "/timeshift".
        QString cacheFolder;
        // The stream rate the buffer is sized for; a faster stream keeps less time.
        static constexpr qint64 bytesPerSecond = 2 * 1024 * 1024;
    };
    static void setTimeshift(const Timeshift &timeshift);
    static Timeshift timeshift();
    // libmpv's per-file options that give a live stream its pause buffer in `folder`.
    static QVariantMap timeshiftOptions(const QString &folder);
    // Where this program's pause buffers go: the setting's folder + "/<process id>".
    static QString timeshiftFolder();
    // Removes the pause buffers of programs that ended without removing theirs (killed).
    static void removeLeftoverPauseBuffers();
    // Below this much free space on its disk a pause buffer is not kept.
    static constexpr qint64 minimumFreeBytes = qint64(2) * 1024 * 1024 * 1024;
    static qint64 freeBytesAt(const QString &folder);
    // Tests stand in for the disk's free space (null: the real figure).
    static void setFreeBytesProbe(std::function<qint64(const QString &)> probe);

    // Whether live streams opened from now on keep a pause buffer on disk (the engine shown:
    // yes; a channel played ahead unseen or a recording's engine: no).
    void setKeepsPauseBuffer(bool keeps) { m_keepsPauseBuffer = keeps; }
    bool keepsPauseBuffer() const { return m_keepsPauseBuffer; }
    // Whether the file playing was opened with a pause buffer on disk.
    bool hasPauseBuffer() const { return m_openWithPauseBuffer; }
    // This player's own folder for its pause buffer.
    QString pauseBufferFolder() const;
    // Bytes the pause buffer's file holds on disk now (libmpv's cache file, deleted as it is
    // opened, found among the process's open files).
    qint64 pauseBufferBytes() const;

    // Video views showing this player. libmpv draws into one render context at a time, so the
    // view that claimed last draws and the others wait (a full-screen page over the normal view).
    void claimVideo(QObject *view);
    void unclaimVideo(QObject *view);
    QObject *videoOwner() const { return m_videoViews.isEmpty() ? nullptr : m_videoViews.last().data(); }
    // Called by the drawing view once its render context exists / before it is freed. Opens made
    // while no render context exists wait for one: libmpv cannot start video without it.
    void renderContextAttached();
    void renderContextDetached();
    // The engine's software render context for a view drawing through the software path: made
    // on first use and kept with the engine, so that views hand it on without losing the video.
    mpv_render_context *softwareContext();
    // Frees it before a view makes an OpenGL context (libmpv allows one render context per core).
    void dropSoftwareContext();
    // Keeps a render context while no view draws, so that the engine plays on unseen (a channel
    // pre-buffered beside the one shown): libmpv gives up video without one. On the OpenGL path
    // that is the engine's own OpenGL context, which the view that shows it later draws from.
    void keepDecodingUnseen(bool keep);

signals:
    // A file is about to be sent to the engine (what plays now ends).
    void aboutToOpen();
    // The engine is still this player's, about to go: the last moment to close what it writes.
    void releasing();
    void released();
    void videoOwnerChanged();
    // libmpv has a new frame for the view that draws this player (OpenGL path).
    void videoFrameReady();

private:
    void onCommandFinished(quint64 id, int error);
    void onFileEnded(int reason);
    bool canStartVideo() const { return !m_engine->drawsThroughRenderContext() || m_renderContexts > 0; }
    void sendOpen(const QString &address, const StreamHeaders &headers,
                  const std::shared_ptr<QPromise<bool>> &promise, const QVariantMap &fileOptions = {});
    QFuture<bool> openChecked(const QString &address, const StreamHeaders &headers, bool allowed);
    void refuse(const QString &address);
    void attachUnseenContext();

    std::unique_ptr<MpvEngine> m_engine;
    bool m_fastStart{true};
    bool m_keepDecoding{false};
    MpvPlayerState *m_state{nullptr};
    QHash<quint64, std::shared_ptr<QPromise<bool>>> m_pendingOpens;
    QString m_requestedAddress;
    QString m_waitingAddress;
    StreamHeaders m_waitingHeaders;
    std::shared_ptr<QPromise<bool>> m_waitingOpen;
    QList<QPointer<QObject>> m_videoViews;
    int m_renderContexts{0};
    bool m_videoLost{false};
    // The last file sent to libmpv, and whether its start (open until first restart) has seen
    // every render context go: libmpv then fails the file for want of a video output.
    QString m_openAddress;
    StreamHeaders m_openHeaders;
    bool m_starting{false};
    bool m_contextLostWhileStarting{false};
    bool m_keepsPauseBuffer{true};
    bool m_openWithPauseBuffer{false};
    int m_serial{0};
    bool m_refused{false};
};
