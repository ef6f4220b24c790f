#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class MpvPlayer;

// How far a live stream plays behind the broadcast, for one engine. A live stream has no clock of
// its own to compare with, so the broadcast is followed from the moment the stream was last at
// it: since then the broadcast moved on by the clock time passed, and the picture by the position
// it advanced. A pause, a rewind or a wait for the network puts the picture behind; a jump of the
// stream's own timestamps (a new broadcast clock) is not counted as either.
//
// One per player (of()), shared by the bars drawn over it: a full-window bar made later sees the
// same distance. A new file starts at the broadcast again.
class LiveTimeshift : public QObject
{
    Q_OBJECT
public:
    // Closer than this to the broadcast counts as live.
    static constexpr qint64 liveToleranceUs = 3000000;
    // A position step this far from what the clock allows, without a seek, is the stream's own.
    static constexpr qint64 jumpToleranceUs = 5000000;
    static constexpr qint64 seekSettleMs = 2500;
    // How long after a picture shows again its position is taken.
    static constexpr int settleMs = 250;

    // The player's own; made on first use.
    static LiveTimeshift *of(MpvPlayer *player);

    // Milliseconds of a steady clock; tests drive it.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Whether the broadcast's position is known (from a moment after the picture first shows).
    bool following() const { return m_anchorMs >= 0; }
    // Microseconds behind the broadcast; 0 while not known.
    qint64 behindUs() const;
    bool behind() const { return behindUs() > liveToleranceUs; }
    // "-04:12" (or "-1:04:12"), empty when live.
    QString badgeText() const;
    // How far behind the pause buffer reaches (the timeshift setting).
    static qint64 bufferUs();

    // Called about once a second by the bars: takes the broadcast's position once the stream
    // plays and notices timestamp jumps.
    void sample();
    // Seeks by `seconds` (negative: back) inside what is kept, never past the broadcast.
    void seekBy(double seconds);
    // Back to the broadcast, playing.
    void goLive();

    // What keeping the pause buffer within its minutes did.
    enum class BufferStep { Kept, Renewed, RenewedBehind, RenewedLowDisk };
    // libmpv only ever appends to the pause buffer's file, whatever it lets go of: once the file
    // has taken the stream for the buffer's minutes it is renewed (the stream opened again, a new
    // file) while the picture is at the broadcast; played behind, it is renewed at twice the
    // minutes (back to the broadcast); and at once when its disk has less than
    // MpvPlayer::minimumFreeBytes free (the stream then plays on without one). Never while a
    // recording copies the stream. Called by the bar shown, about once a second.
    BufferStep boundBuffer();

signals:
    void changed();

private:
    explicit LiveTimeshift(MpvPlayer *player);
    void reset();
    void anchor();
    qint64 now() const { return m_clock(); }
    // The oldest position libmpv still holds, in microseconds (-1: unknown).
    qint64 oldestKept() const;

    QPointer<MpvPlayer> m_player;
    std::function<qint64()> m_clock;
    // Clock time and position when the stream was last at the broadcast; -1 before it played.
    qint64 m_anchorMs{-1};
    qint64 m_anchorPosition{0};
    // The previous sample, for jumps.
    qint64 m_sampleMs{-1};
    qint64 m_samplePosition{0};
    // Clock time of the last seek asked for; -1: none.
    qint64 m_seekMs{-1};
    // Clock time the file playing started; -1: none.
    qint64 m_fileStartMs{-1};
};
