#include "player/live_timeshift.h"

#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_properties.h"
#include "repositories/recording/stream_recorder.h"

#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>

namespace {

constexpr qint64 second = 1000000;

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

LiveTimeshift *LiveTimeshift::of(MpvPlayer *player)
{
    if (!player)
        return nullptr;
    if (auto *found = player->findChild<LiveTimeshift *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new LiveTimeshift(player);
}

LiveTimeshift::LiveTimeshift(MpvPlayer *player) : QObject(player), m_player(player), m_clock(steadyMs)
{
    // A new file (another channel, a retry) starts at the broadcast.
    connect(&player->engine(), &MpvEngine::fileStarted, this, &LiveTimeshift::reset);
    connect(&player->engine(), &MpvEngine::fileStarted, this, [this] { m_fileStartMs = now(); });
    connect(player, &MpvPlayer::released, this, &LiveTimeshift::reset);
    // The first picture of a file is the broadcast; a pause may follow before any sample.
    // (A moment later: the position the picture shows again at is reported after it.)
    connect(player->state(), &MpvPlayerState::playbackStarted, this, [this] {
        QTimer::singleShot(settleMs, this, [this] {
            if (m_anchorMs < 0 && m_player && !m_player->isReleased())
                anchor();
        });
    });
    if (player->state()->playing() && !player->state()->buffering())
        anchor();
}

void LiveTimeshift::reset()
{
    m_anchorMs = -1;
    m_sampleMs = -1;
    m_seekMs = -1;
    emit changed();
}

void LiveTimeshift::anchor()
{
    m_anchorMs = now();
    m_anchorPosition = m_player ? m_player->state()->position() : 0;
    m_sampleMs = m_anchorMs;
    m_samplePosition = m_anchorPosition;
}

qint64 LiveTimeshift::bufferUs()
{
    return qint64(qMax(1, MpvPlayer::timeshift().minutes)) * 60 * second;
}

qint64 LiveTimeshift::behindUs() const
{
    if (m_anchorMs < 0 || !m_player)
        return 0;
    const qint64 broadcast = m_anchorPosition + (now() - m_anchorMs) * 1000;
    return qMax<qint64>(0, broadcast - m_player->state()->position());
}

QString LiveTimeshift::badgeText() const
{
    const qint64 behind = behindUs();
    if (behind <= liveToleranceUs)
        return {};
    const qint64 total = behind / second;
    const qint64 hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return hours > 0 ? QStringLiteral("-%1:%2:%3").arg(hours).arg(two(minutes), two(seconds))
                     : QStringLiteral("-%1:%2").arg(two(minutes), two(seconds));
}

void LiveTimeshift::sample()
{
    if (!m_player)
        return;
    const MpvPlayerState &state = *m_player->state();
    if (m_anchorMs < 0) {
        // The broadcast is where the stream first plays.
        if (state.playing() && !state.buffering() && state.position() > 0)
            anchor();
        return;
    }
    const qint64 time = now();
    const qint64 position = state.position();
    // A seek reaches the position a moment later: steps then are the user's.
    const bool seeking = m_seekMs >= 0 && time - m_seekMs < seekSettleMs;
    if (!seeking && m_sampleMs >= 0) {
        const qint64 clockStep = (time - m_sampleMs) * 1000;
        const qint64 step = position - m_samplePosition;
        // Playing moves the position by at most the clock; more, or backwards, is the stream
        // changing its timestamps, which moves the broadcast's position along.
        if (step > clockStep + jumpToleranceUs)
            m_anchorPosition += step - clockStep;
        else if (step < -jumpToleranceUs)
            m_anchorPosition += step;
    }
    m_sampleMs = time;
    m_samplePosition = position;
}

qint64 LiveTimeshift::oldestKept() const
{
    if (!m_player)
        return -1;
    const QVariantMap cache = m_player->engine().property(MpvName::demuxerCacheState).toMap();
    const QVariantList ranges = cache.value(QStringLiteral("seekable-ranges")).toList();
    if (ranges.isEmpty())
        return -1;
    return qint64(ranges.first().toMap().value(QStringLiteral("start")).toDouble() * second);
}

void LiveTimeshift::seekBy(double seconds)
{
    if (!m_player || m_anchorMs < 0)
        return;
    const qint64 position = m_player->state()->position();
    const qint64 behind = behindUs();
    qint64 target = position + qint64(seconds * second);
    if (target >= position + behind - liveToleranceUs) {
        goLive();
        return;
    }
    const qint64 oldest = oldestKept();
    if (oldest >= 0)
        target = qMax(target, oldest);
    m_seekMs = now();
    m_player->seek(target);
    emit changed();
}

void LiveTimeshift::goLive()
{
    if (!m_player || m_anchorMs < 0)
        return;
    const qint64 position = m_player->state()->position();
    qint64 target = position + behindUs();
    // Never past what has arrived (a stream that stalled is behind its own broadcast).
    const QVariantMap cache = m_player->engine().property(MpvName::demuxerCacheState).toMap();
    if (cache.contains(QStringLiteral("cache-end"))) {
        const qint64 end = qint64(cache.value(QStringLiteral("cache-end")).toDouble() * second);
        target = qMin(target, qMax(position, end - second / 2));
    }
    m_player->play();
    if (target - position > liveToleranceUs / 3) {
        // The seek lands on a key frame at or before the target: the broadcast is taken where
        // the picture shows again.
        m_player->seek(target);
        m_anchorMs = -1;
        m_sampleMs = -1;
        m_seekMs = now();
    } else {
        anchor();
    }
    emit changed();
}

LiveTimeshift::BufferStep LiveTimeshift::boundBuffer()
{
    if (!m_player || m_player->isReleased() || !m_player->hasPauseBuffer() || m_fileStartMs < 0)
        return BufferStep::Kept;
    // Opening again would end the recording's file.
    if (StreamRecorder::isRecording(m_player))
        return BufferStep::Kept;
    const qint64 held = now() - m_fileStartMs;
    const qint64 limit = bufferUs() / 1000;
    const bool atBroadcast = following() && !behind() && !m_player->state()->paused();
    BufferStep step = BufferStep::Kept;
    if (MpvPlayer::freeBytesAt(m_player->pauseBufferFolder()) < MpvPlayer::minimumFreeBytes)
        step = BufferStep::RenewedLowDisk;
    else if (held > limit && atBroadcast)
        step = BufferStep::Renewed;
    else if (held > 2 * limit)
        step = BufferStep::RenewedBehind;
    if (step == BufferStep::Kept || !m_player->reopenWith({}))
        return BufferStep::Kept;
    m_fileStartMs = -1;
    return step;
}
