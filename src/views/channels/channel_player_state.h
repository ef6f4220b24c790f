#pragma once

#include "platform/mpv/mpv_player.h"
#include "player/played_item.h"
#include "player/refused_open_notice.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

class ChannelPrebuffer;
class Registry;

// The state of the channel player: one live channel, or one past programme of a channel from
// the catch-up archive. Used as the live screen's preview and full window (ChannelPlayerView
// with the screen's own engine, given as `player`, which this state never releases) and as
// the route `ChannelPlayer`.
//
// Route / view properties:
//   kind      — "channel" (live) or "program" (catch-up; the programme is the content
//               state's `programs` at `selectedProgramIndex`).
//   channelId — the channel's `id` in the content state's `channels`.
//   player    — optional engine instance; without it the player makes its own and releases it.
//   neighbourId — the channel a Next (after a Previous: a Previous) would play. With an engine
//               of its own, a live player opens it unseen once the shown channel plays
//               (ChannelPrebuffer), and a change to it is a hand-over of that engine instead of
//               an open: `player` then names the other engine.
//
// The play address is derived again at every rebuild (a change of channel, a catch-up step, or
// rebuild() from the owner) and opened only when the engine is not already playing exactly it.
class ChannelPlayerState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY channelChanged)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelChanged)
    Q_PROPERTY(QVariant item READ itemVariant NOTIFY channelChanged)
    Q_PROPERTY(bool catchUp READ catchUp NOTIFY channelChanged)
    Q_PROPERTY(double subtitleSize READ subtitleSize CONSTANT)
    // The address opened last (empty before the first open).
    Q_PROPERTY(QString playAddress READ playAddress NOTIFY playAddressChanged)
    Q_PROPERTY(QString neighbourId READ neighbourId WRITE setNeighbourId NOTIFY neighbourChanged)
    // The address playing unseen for the neighbour (empty when none is).
    Q_PROPERTY(QString prebufferAddress READ prebufferAddress NOTIFY prebufferChanged)

public:
    explicit ChannelPlayerState(QObject *parent = nullptr);
    ChannelPlayerState(Registry &registry, QObject *parent = nullptr);
    ~ChannelPlayerState() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    QString kindName() const { return contentsTypeName(m_kind); }
    void setKindName(const QString &name);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    PlayedItem item() const { return PlayedItem(m_kind, m_channel); }
    QVariant itemVariant() const { return QVariant::fromValue(item()); }
    bool catchUp() const { return m_kind == ContentsType::program; }
    double subtitleSize() const { return m_subtitleSize; }
    QString playAddress() const { return m_playAddress; }
    bool ownsPlayer() const { return m_ownPlayer; }
    QString neighbourId() const { return m_neighbourId; }
    void setNeighbourId(const QString &id);
    QString prebufferAddress() const;
    ChannelPrebuffer *prebuffer() const { return m_prebuffer; }

    void classBegin() override {}
    void componentComplete() override;

    // Takes the channel again, derives the address and opens it when it differs; asks the
    // engine to play.
    Q_INVOKABLE void rebuild();
    // Catch-up: the next (previous) programme of the guide; refuses one without archive.
    Q_INVOKABLE void onProgramSkip(bool next);
    // The watchdog's counters of the engine shown (for owners that change what plays).
    Q_INVOKABLE void resetCounters();

    // The address for the channel in this mode; empty when there is nothing to play.
    QString deriveAddress() const;
    static QString deriveAddress(Registry &registry, ContentsType kind, const ChannelPtr &channel);

    // Starts the open of the route's channel ({kind, channelId}) on an engine the route's screen
    // takes over when it is complete, where the engine can start at once.
    static void openAhead(Registry &registry, const QVariantMap &arguments);

signals:
    void playerChanged();
    void channelChanged();
    void playAddressChanged();
    void neighbourChanged();
    void prebufferChanged();

private:
    QCoro::Task<> init();
    void findChannel();
    // Hands the view the engine that plays `address` unseen, if one does.
    bool takePrebuffered(const QString &address);
    // Opens the neighbour unseen once the shown channel plays (on the next turn of the loop, when
    // the owner has set channel and neighbour alike).
    void schedulePrebuffer();
    void prebufferNeighbour();
    void watchShown();

    Registry &m_registry;
    QPointer<MpvPlayer> m_player;
    bool m_ownPlayer{false};
    bool m_complete{false};
    ContentsType m_kind{ContentsType::channel};
    QString m_channelId;
    ChannelPtr m_channel;
    double m_subtitleSize{40.0};
    QString m_playAddress;
    RefusedOpenNotice m_refusedNotice;
    QString m_neighbourId;
    ChannelPrebuffer *m_prebuffer{nullptr};
    bool m_prebufferQueued{false};
    QMetaObject::Connection m_shownStarted;
};
