#pragma once

#include "platform/mpv/mpv_player.h"
#include "repositories/player/playback_account.h"

#include <QObject>
#include <QPointer>
#include <QSet>

class Registry;

// The channel a Next (or, after a Previous, a Previous) would play, already playing beside the
// one shown: muted, drawn by no view, on an engine of its own and a second connection to the
// panel. A change to it hands that engine to the view at once (take()); the engine shown until
// then closes its stream and waits unseen for the next neighbour.
//
// It runs only where the account allows a second stream (allows()) and stops for the playlist,
// until the program starts again, when a neighbour fails to open or plays to an end, or when the
// shown stream drops while a neighbour is open: the panel refused the second connection.
class ChannelPrebuffer : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Auto, On, Off };

    // "on", "off", anything else "auto".
    static Mode modeFrom(const QString &setting);
    // Auto: Xtream accounts whose limit is 0 (none) or at least 2. On: M3U lists too, and Xtream
    // accounts that do not say; a limit of 1 holds. Off: never.
    static bool allows(Mode mode, const PlaybackAccount &account);
    // Forgets the playlists it was turned off for (a new start, for tests).
    static void forgetTurnedOff();

    explicit ChannelPrebuffer(Registry &registry, QObject *parent = nullptr);
    ~ChannelPrebuffer() override;

    // Whether the setting, the account and the playlist's record let it run now.
    bool enabled() const;
    // The engine shown now: its stream dropping while a neighbour is open turns this off.
    void setShown(MpvPlayer *shown);
    // Opens `address` unseen (an empty one closes what is held); nothing when not enabled.
    void prepare(const QString &address, const StreamHeaders &headers = {});
    // The engine holding `address` (open or opening, not failed), handed over with `previous`'s
    // volume; `previous` takes its place, muted, its stream closed. Null when it holds another.
    MpvPlayer *take(const QString &address, MpvPlayer *previous);
    QString address() const { return m_address; }
    MpvPlayer *hidden() const { return m_hidden; }

signals:
    void addressChanged();
    void turnedOff();

private:
    void watchHidden();
    void turnOff(const char *reason);
    void close();
    QString accountKey() const;

    Registry &m_registry;
    QPointer<MpvPlayer> m_hidden;
    QPointer<MpvPlayer> m_shown;
    QString m_address;
    QList<QMetaObject::Connection> m_hiddenWatch;
    QList<QMetaObject::Connection> m_shownWatch;
    static inline QSet<QString> s_turnedOff;
};
