#pragma once

#include "platform/mpv/mpv_track.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class MpvEngine;

// The player's state snapshot, kept from the engine's property changes and events, with change
// signals. Positions and durations are in microseconds; an unknown duration is 0. Position
// changes reach listeners at most ten times a second; the getter always has the newest value.
class MpvPlayerState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(QString queueAddress READ queueAddress NOTIFY queueAddressChanged)
    Q_PROPERTY(MpvTrack audioTrack READ audioTrack NOTIFY currentTracksChanged)
    Q_PROPERTY(MpvTrack subtitleTrack READ subtitleTrack NOTIFY currentTracksChanged)
    Q_PROPERTY(QList<MpvTrack> audioTracks READ audioTracks NOTIFY tracksChanged)
    Q_PROPERTY(QList<MpvTrack> subtitleTracks READ subtitleTracks NOTIFY tracksChanged)

public:
    static constexpr int positionIntervalMs = 100;

    explicit MpvPlayerState(MpvEngine &engine, QObject *parent = nullptr);

    // Not paused, a file is open and its end has not been reached.
    bool playing() const { return m_fileOpen && !m_paused && !m_endReached; }
    bool completed() const { return m_endReached; }
    // Paused, by a pause or by the engine itself at the end of a file (keep-open).
    bool paused() const { return m_paused; }
    // Opening a file until its first frame, or waiting for the network during playback.
    bool buffering() const { return m_starting || m_pausedForCache; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    double volume() const { return m_volume; }
    bool muted() const { return m_muted; }
    // Address of the first entry of the engine's play queue; empty when nothing is queued.
    QString queueAddress() const { return m_queueAddress; }
    MpvTrack audioTrack() const;
    MpvTrack subtitleTrack() const;
    QList<MpvTrack> audioTracks() const { return m_audioTracks; }
    QList<MpvTrack> subtitleTracks() const { return m_subtitleTracks; }
    // The last failure reported for an open (a libmpv error text), empty after a good start.
    QString lastError() const { return m_lastError; }

    // The engine went away (released, or given back to the pool): no file is open any more.
    void fileClosed();
    // An open refused before it reached the engine: reported like a file that failed, with
    // `message` as its error, once the caller's turn of the event loop is over.
    void openRefused(const QString &message);

signals:
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void bufferingChanged(bool buffering);
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void volumeChanged(double volume);
    void queueAddressChanged(const QString &address);
    void tracksChanged();
    void currentTracksChanged();
    // The engine began to show the file (first frame after an open or a seek).
    void playbackStarted();
    void fileFailed(const QString &error);

private:
    void onProperty(const QByteArray &name, const QVariant &value);
    void onFileEnded(int reason, int error);
    void setPosition(qint64 position);
    void flushPosition();
    void readTrackList(const QVariant &value);
    // Runs a change and emits the derived flags that it changed.
    template <typename Change> void update(Change &&change);

    bool m_paused{false};
    bool m_fileOpen{false};
    bool m_endReached{false};
    bool m_starting{false};
    bool m_pausedForCache{false};
    bool m_muted{false};
    qint64 m_position{0};
    qint64 m_emittedPosition{-1};
    qint64 m_duration{0};
    double m_volume{100.0};
    QString m_queueAddress;
    QString m_audioId{QStringLiteral("auto")};
    QString m_subtitleId{QStringLiteral("auto")};
    QList<MpvTrack> m_audioTracks{MpvTrack::autoTrack(), MpvTrack::noTrack()};
    QList<MpvTrack> m_subtitleTracks{MpvTrack::autoTrack(), MpvTrack::noTrack()};
    QString m_lastError;
    QTimer m_positionTimer;
};
