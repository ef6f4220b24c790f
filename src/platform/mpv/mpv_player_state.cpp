/*
 * Keeps a snapshot of the player's state from the libmpv property changes and file events that the
 * engine forwards. The constructor asks the engine to observe the properties it needs, connects
 * the engine's signals and replays values the engine already holds, so a reused engine starts with
 * its known state. Every change that can flip the derived flags playing, completed or buffering
 * runs through update, which compares those flags before and after and emits only the ones that
 * changed. Position changes are throttled with a single-shot timer: the first is emitted at once,
 * and later ones are stored and emitted when the timer fires.
 */
#include "platform/mpv/mpv_player_state.h"

#include "platform/mpv/mpv_engine.h"
#include "platform/mpv/mpv_properties.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <mpv/client.h>

namespace {

// libmpv reports times in seconds as a double, rounded here to microseconds, so 2.5 becomes
// 2500000. An invalid, non-finite, zero or negative value gives 0, which the state treats as
// unknown.
qint64 toMicroseconds(const QVariant &seconds)
{
    if (!seconds.isValid())
        return 0;
    const double value = seconds.toDouble();
    return std::isfinite(value) && value > 0 ? qint64(std::llround(value * 1e6)) : 0;
}

// aid/sid arrive as a number, "auto", "no" or the flag false.
QString trackIdText(const QVariant &value)
{
    // An invalid value, such as a property that is not available yet, counts as no track selected.
    if (!value.isValid())
        return QString::fromLatin1(MpvName::trackNo);
    // The flag true maps to "auto" and false to "no", so listeners only ever see text ids.
    if (value.typeId() == QMetaType::Bool)
        return QString::fromLatin1(value.toBool() ? MpvName::trackAuto : MpvName::trackNo);
    return value.toString();
}

// Linear search by id. An id not yet in the list, for example before the track list has arrived,
// still gives a track with that id and an empty title and language.
MpvTrack findTrack(const QList<MpvTrack> &tracks, const QString &id)
{
    for (const MpvTrack &track : tracks)
        if (track.id == id)
            return track;
    return MpvTrack{id, {}, {}};
}

} // namespace

MpvPlayerState::MpvPlayerState(MpvEngine &engine, QObject *parent) : QObject(parent)
{
    // Values reach onProperty only for names registered here, so a new observed property must be
    // added to this list and handled in onProperty.
    for (const char *name :
         {MpvName::timePos, MpvName::duration, MpvName::pause, MpvName::pausedForCache, MpvName::eofReached,
          MpvName::volume, MpvName::mute, MpvName::trackList, MpvName::playlist, MpvName::aid, MpvName::sid})
        engine.observe(name);

    connect(&engine, &MpvEngine::propertyChanged, this, &MpvPlayerState::onProperty);
    // A new file clears the previous error and counts as buffering until the first playback
    // restart.
    connect(&engine, &MpvEngine::fileStarted, this, [this] {
        m_lastError.clear();
        update([this] {
            m_starting = true;
            m_fileOpen = true;
        });
    });
    // The restart after an open or a seek ends the starting phase, so buffering falls back to the
    // paused-for-cache flag alone.
    connect(&engine, &MpvEngine::playbackRestarted, this, [this] {
        update([this] { m_starting = false; });
        emit playbackStarted();
    });
    connect(&engine, &MpvEngine::fileEnded, this, &MpvPlayerState::onFileEnded);
    // A released engine leaves no file open, so the open, starting and cache flags are cleared.
    connect(&engine, &MpvEngine::released, this, &MpvPlayerState::fileClosed);
    // A kept engine has reported its properties already: start from what it said last.
    for (const QByteArray &name : engine.observedNames())
        if (const QVariant value = engine.observedValue(name); value.isValid())
            onProperty(name, value);

    // Each flushPosition restarts this timer, so emitted positions are at least positionIntervalMs
    // apart.
    m_positionTimer.setSingleShot(true);
    m_positionTimer.setInterval(positionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &MpvPlayerState::flushPosition);
}

void MpvPlayerState::fileClosed()
{
    update([this] {
        m_starting = false;
        m_pausedForCache = false;
        m_fileOpen = false;
    });
}

void MpvPlayerState::openRefused(const QString &message)
{
    // The message is stored at once, so lastError() already holds it before the queued fileFailed
    // signal arrives.
    m_lastError = message;
    QMetaObject::invokeMethod(
        this, [this, message] { emit fileFailed(message); }, Qt::QueuedConnection);
}

MpvTrack MpvPlayerState::audioTrack() const
{
    return findTrack(m_audioTracks, m_audioId);
}

MpvTrack MpvPlayerState::subtitleTrack() const
{
    return findTrack(m_subtitleTracks, m_subtitleId);
}

template <typename Change> void MpvPlayerState::update(Change &&change)
{
    // With one snapshot around the change, a change that moves several fields at once, such as
    // onFileEnded clearing starting and open, emits each affected flag exactly once.
    const bool wasPlaying = playing();
    const bool wasCompleted = completed();
    const bool wasBuffering = buffering();
    change();
    if (wasPlaying != playing())
        emit playingChanged(playing());
    if (wasCompleted != completed())
        emit completedChanged(completed());
    if (wasBuffering != buffering())
        emit bufferingChanged(buffering());
}

void MpvPlayerState::onProperty(const QByteArray &name, const QVariant &value)
{
    if (name == MpvName::timePos) {
        // Stored through setPosition so that the emitted position is throttled while the getter
        // stays current.
        setPosition(toMicroseconds(value));
    } else if (name == MpvName::duration) {
        const qint64 duration = toMicroseconds(value);
        if (duration != m_duration) {
            m_duration = duration;
            emit durationChanged(duration);
        }
    } else if (name == MpvName::pause) {
        update([&] { m_paused = value.toBool(); });
    } else if (name == MpvName::pausedForCache) {
        update([&] { m_pausedForCache = value.toBool(); });
    } else if (name == MpvName::eofReached) {
        update([&] { m_endReached = value.toBool(); });
    } else if (name == MpvName::volume) {
        // An invalid volume is ignored and the last known value is kept.
        if (value.isValid() && value.toDouble() != m_volume) {
            m_volume = value.toDouble();
            emit volumeChanged(m_volume);
        }
    } else if (name == MpvName::mute) {
        // No signal is emitted here; the value is only read through muted().
        m_muted = value.toBool();
    } else if (name == MpvName::trackList) {
        readTrackList(value);
    } else if (name == MpvName::playlist) {
        // Only the first entry's filename is kept. For a playlist of "a" then "b" the result is
        // "a"; an empty playlist gives an empty string.
        const QVariantList entries = value.toList();
        const QString first =
            entries.isEmpty() ? QString() : entries.first().toMap().value("filename").toString();
        if (first != m_queueAddress) {
            m_queueAddress = first;
            emit queueAddressChanged(first);
        }
    } else if (name == MpvName::aid || name == MpvName::sid) {
        // The reference picks which of the two ids the shared code below updates.
        QString &current = name == MpvName::aid ? m_audioId : m_subtitleId;
        const QString id = trackIdText(value);
        if (id != current) {
            current = id;
            emit currentTracksChanged();
        }
    }
}

void MpvPlayerState::onFileEnded(int reason, int error)
{
    update([this] {
        m_starting = false;
        m_fileOpen = false;
    });
    // Only the error reason reports a failure; other reasons, such as a normal end or a stop, only
    // close the file. mpv_error_string turns libmpv's error code into its text.
    if (reason == MPV_END_FILE_REASON_ERROR) {
        m_lastError = QString::fromUtf8(mpv_error_string(error));
        emit fileFailed(m_lastError);
    }
}

void MpvPlayerState::setPosition(qint64 position)
{
    m_position = position;
    // When the timer is running, the value waits for the timer's flush, which emits the newest
    // one.
    if (!m_positionTimer.isActive())
        flushPosition();
}

void MpvPlayerState::flushPosition()
{
    // An unchanged position does not restart the timer, so the next real change after a quiet
    // period is emitted immediately. For example: 1.00 s is emitted at 0 ms, 1.05 s is stored at
    // 50 ms, and the timer fires at 100 ms, emits 1.05 s and restarts.
    if (m_position == m_emittedPosition)
        return;
    m_emittedPosition = m_position;
    // Further changes within the interval wait for the timer; the newest one is then delivered.
    m_positionTimer.start();
    emit positionChanged(m_position);
}

void MpvPlayerState::readTrackList(const QVariant &value)
{
    // Both lists always begin with the "auto" and "no" entries, so they can be chosen before
    // libmpv reports any track.
    QList<MpvTrack> audio{MpvTrack::autoTrack(), MpvTrack::noTrack()};
    QList<MpvTrack> subtitles{MpvTrack::autoTrack(), MpvTrack::noTrack()};
    for (const QVariant &entry : value.toList()) {
        const QVariantMap track = entry.toMap();
        const QString type = track.value(QStringLiteral("type")).toString();
        const MpvTrack item{track.value(QStringLiteral("id")).toString(),
                            track.value(QStringLiteral("title")).toString(),
                            track.value(QStringLiteral("lang")).toString()};
        // Tracks of any other type, such as video, are skipped.
        if (type == QLatin1String("audio"))
            audio.append(item);
        else if (type == QLatin1String("sub"))
            subtitles.append(item);
    }
    // libmpv can resend an identical track list; the comparison keeps that from emitting change
    // signals.
    if (audio == m_audioTracks && subtitles == m_subtitleTracks)
        return;
    m_audioTracks = audio;
    m_subtitleTracks = subtitles;
    emit tracksChanged();
    // The current tracks' titles and languages come from these lists, so they may change even when
    // the selected ids stay the same.
    emit currentTracksChanged();
}
