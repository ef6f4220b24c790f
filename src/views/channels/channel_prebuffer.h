#pragma once

#include "platform/mpv/mpv_player.h"
#include "repositories/player/playback_account.h"

#include <QObject>
#include <QPointer>
#include <QHash>

#include <functional>

class QNetworkAccessManager;
class Registry;

// The channel a Next (or, after a Previous, a Previous) would play, already playing beside the
// one shown: muted, drawn by no view, on an engine of its own and a second connection to the
// panel. A change to it hands that engine to the view at once (take()); the engine shown until
// then closes its stream and waits unseen for the next neighbour.
//
// It runs only where the account allows a second stream (allows()). A neighbour that fails to
// open or plays to an end is a dead channel: it is not played ahead for a while, and the next
// neighbour is. Only a refused second connection counts against the playlist — the panel
// answering the neighbour with 403, 429 or 503, or the shown stream dropping as the neighbour
// opens — and stops pre-buffering there for a while; it is tried again after that.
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
    // Forgets the playlists it was turned off for and the dead channels (a new start, for tests).
    static void forgetTurnedOff();
    // How long a dead channel is skipped and a playlist that refused a second connection waits.
    static constexpr qint64 retryAfterMs = 10 * 60 * 1000;
    // The shown stream dropping this soon after a neighbour began to open is the panel's answer
    // to the second connection.
    static constexpr qint64 dropAnswerMs = 10 * 1000;
    // How long the server is given to answer the question of what it refused.
    static constexpr int statusAskMs = 5000;
    // An engine that has started this many files is exchanged for a fresh one when it next
    // goes unseen: a core keeps some memory of every file it played.
    static constexpr int filesBeforeExchange = 8;
    // HTTP statuses that refuse a connection rather than a channel.
    static bool refusesConnection(int httpStatus);
    // The steady clock of the waits above, in milliseconds (tests move it; null: the real one).
    static void setClock(std::function<qint64()> clock);
    // Whether `address` failed as a neighbour and waits out its time.
    static bool isDead(const QString &address);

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
    void markDead(const QString &address, const char *reason);
    void judgeFailure(const QString &address, const char *reason);
    static qint64 now();
    void close();
    QString accountKey() const;

    Registry &m_registry;
    QPointer<MpvPlayer> m_hidden;
    QPointer<MpvPlayer> m_shown;
    QString m_address;
    StreamHeaders m_headers;
    QNetworkAccessManager *m_network{nullptr};
    QList<QMetaObject::Connection> m_hiddenWatch;
    QList<QMetaObject::Connection> m_shownWatch;
    // When the neighbour held began to open (clock of now()).
    qint64 m_openedAtMs{-1};
    // Until when (clock of now()) a playlist stays off, by accountKey(), and a channel is
    // skipped, by address.
    static inline QHash<QString, qint64> s_turnedOff;
    static inline QHash<QString, qint64> s_dead;
    static inline std::function<qint64()> s_clock;
};
