#pragma once

#include "platform/mpv/mpv_options.h"
#include "support/loopback_server.h"

#include <QString>
#include <QTemporaryDir>

// Real media for playback tests and benchmarks: small files made with ffmpeg in a temporary
// folder and served from a loopback HTTP server that answers Range requests. A "rate" query
// value paces a reply to that many bytes per second (to make the player wait for data).
class MpvPlayer;

class MediaFixture
{
public:
    MediaFixture();
    ~MediaFixture();
    MediaFixture(const MediaFixture &) = delete;
    MediaFixture &operator=(const MediaFixture &) = delete;

    static bool ffmpegAvailable();
    // An engine that neither draws nor sounds (vo and ao "null").
    static MpvOptions quietOptions();
    // An engine that draws nothing and whose sound device cannot be opened, as on a computer
    // without one.
    static MpvOptions unplayableSoundOptions();
    // The audio output and device of such an engine (QEV_MPV_AO, QEV_MPV_OPTIONS).
    static constexpr const char *unplayableAudioOutput = "alsa";
    static constexpr const char *unplayableAudioDevice = "alsa/qev-no-such-device";
    // Waits until the player shows its stream (playing, not loading); false after `timeoutMs`.
    static bool waitForPlaying(MpvPlayer &player, int timeoutMs = 20000);

    // A Matroska film: 320x240 video at 25 fps, two audio tracks (eng, fre) and two subtitle
    // tracks (eng, fre). Returns the file name, or an empty text when ffmpeg failed.
    QString makeMovie(const QString &name, int seconds);
    // An MPEG transport stream with one video and one audio track, as live channels send.
    QString makeTransportStream(const QString &name, int seconds);
    // An HLS stream: "<name>/index.m3u8" with one-second segments beside it.
    QString makeHls(const QString &name, int seconds);

    // "http://127.0.0.1:PORT/media/<file>", paced when bytesPerSecond > 0.
    QString url(const QString &file, qint64 bytesPerSecond = 0) const;
    // The same file sent like a live channel: chunked, without length, not seekable.
    QString liveUrl(const QString &file, qint64 bytesPerSecond = 0) const;
    QString path(const QString &file) const;
    // ffmpeg's message of the last failed command.
    QString lastError() const { return m_error; }

private:
    bool runFfmpeg(const QStringList &arguments);

    QTemporaryDir m_dir;
    LoopbackServer m_server;
    QString m_error;
};
