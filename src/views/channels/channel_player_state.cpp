#include "channels/channel_player_state.h"

#include "app/app_context.h"
#include "blocs/content/content_bloc.h"
#include "channels/channel_prebuffer.h"
#include "player/opened_ahead.h"
#include "player/player_control_bar_state.h"
#include "repositories/content/m3u_catchup.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/app_shell.h"

#include <QCoroFuture>
#include <QDateTime>

namespace {

QString aheadKey(ContentsType kind, const QString &channelId)
{
    return QStringLiteral("channel player/") + contentsTypeName(kind) + QLatin1Char('/') + channelId;
}

ContentsType routeKind(const QString &name)
{
    return contentsTypeFrom(name) == ContentsType::program ? ContentsType::program : ContentsType::channel;
}

} // namespace

ChannelPlayerState::ChannelPlayerState(QObject *parent) : ChannelPlayerState(AppContext::registry(), parent)
{}

ChannelPlayerState::ChannelPlayerState(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
    m_subtitleSize = registry.get<UtilRepository>().getSubtitleSize();
}

ChannelPlayerState::~ChannelPlayerState()
{
    disconnect(m_shownStarted);
    // A given engine belongs to the owner; only our own is released (the pre-buffer releases
    // the one it holds).
    if (m_ownPlayer && m_player)
        m_player->release();
}

void ChannelPlayerState::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    if (m_ownPlayer && m_player) {
        m_player->release();
        m_player->deleteLater();
        m_ownPlayer = false;
    }
    // Only engines of our own are handed over.
    delete std::exchange(m_prebuffer, nullptr);
    m_player = player;
    watchShown();
    emit playerChanged();
    if (m_complete)
        rebuild();
}

void ChannelPlayerState::setKindName(const QString &name)
{
    const ContentsType kind = routeKind(name);
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit channelChanged();
    if (m_complete)
        rebuild();
}

void ChannelPlayerState::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    if (m_complete)
        rebuild();
}

void ChannelPlayerState::componentComplete()
{
    m_complete = true;
    if (!m_player) {
        // The opener may have started this channel's open already.
        m_player = OpenedAhead::take(aheadKey(m_kind, m_channelId));
        if (m_player)
            m_player->setParent(this);
        else
            m_player = new MpvPlayer(this);
        m_ownPlayer = true;
        watchShown();
        emit playerChanged();
    }
    rebuild();
    schedulePrebuffer();
}

void ChannelPlayerState::findChannel()
{
    if (m_channel && m_channel->id() == m_channelId)
        return;
    m_channel.reset();
    // No channel has an empty id: a player shown before any channel is chosen (the live screen on
    // an empty category) is spared a look through a list that may hold 400k channels.
    if (m_channelId.isEmpty()) {
        emit channelChanged();
        return;
    }
    m_channel = m_registry.get<ContentBloc>().channelById(m_channelId);
    emit channelChanged();
}

QString ChannelPlayerState::deriveAddress() const
{
    return deriveAddress(m_registry, m_kind, m_channel);
}

QString ChannelPlayerState::deriveAddress(Registry &registry, ContentsType kind, const ChannelPtr &channel)
{
    if (!channel)
        return {};
    const PlayerRepository &repository = registry.get<PlayerRepository>();
    const bool m3u = repository.playbackAccount().isM3u;
    if (kind != ContentsType::program)
        return m3u ? channel->m3uUrl()
                   : repository.getPlayUrl(QStringLiteral("live"), channel->id(), channel->extension());
    const ContentState &state = registry.get<ContentBloc>().state();
    const ProgramList programs = state.programs.value_or(ProgramList{});
    const int at = state.selectedProgramIndex;
    if (at < 0 || at >= programs.size())
        return m3u ? channel->m3uUrl() : QString();
    if (!m3u)
        return repository.getProgramPlayUrl(channel->id(), programs.at(at));
    // An M3U channel's archive address comes from its catch-up attributes; a channel without
    // one plays its live address.
    const M3uEntry *entry = channel->entry();
    const ProgramModel &program = programs.at(at);
    const QString archive =
        entry ? M3uCatchUp::address(M3uCatchUp::of(*entry), channel->m3uUrl(),
                                    program.startTimestamp.toLongLong(), program.stopTimestamp.toLongLong(),
                                    QDateTime::currentSecsSinceEpoch(),
                                    repository.playbackAccount().serverTimeOffset)
              : QString();
    return archive.isEmpty() ? channel->m3uUrl() : archive;
}

void ChannelPlayerState::openAhead(Registry &registry, const QVariantMap &arguments)
{
    const ContentsType kind = routeKind(arguments.value(QStringLiteral("kind")).toString());
    const QString id = arguments.value(QStringLiteral("channelId")).toString();
    // A route given an engine plays on it.
    if (arguments.contains(QStringLiteral("player")) || id.isEmpty())
        return;
    const ChannelPtr channel = registry.get<ContentBloc>().channelById(id);
    const QString address = deriveAddress(registry, kind, channel);
    if (address.isEmpty())
        return;
    const M3uEntry *entry = channel->entry();
    OpenedAhead::open(aheadKey(kind, id), address, entry ? entry->streamHeaders() : StreamHeaders());
}

void ChannelPlayerState::rebuild()
{
    if (!m_player)
        return;
    findChannel();
    init();
    m_player->play();
}

QCoro::Task<> ChannelPlayerState::init()
{
    QPointer<ChannelPlayerState> self(this);
    QPointer<MpvPlayer> player = m_player;
    const QString address = deriveAddress();
    if (address.isEmpty())
        co_return;
    // Compared with the address asked for last rather than with the engine's queue: within one
    // turn of the event loop (A, B, then A again) the engine still reports A while B is on its
    // way, and A must then be asked for again.
    if (player->requestedAddress() == address && (player->state()->playing() || player->opening())) {
        // Opened for this screen by the route's opener before it existed. (An engine given by
        // the owner that plays it already was opened by someone else: nothing is opened here.)
        if (m_ownPlayer && m_playAddress != address) {
            m_playAddress = address;
            emit playAddressChanged();
        }
        co_return;
    }
    m_playAddress = address;
    emit playAddressChanged();
    if (takePrebuffered(address))
        co_return;
    // The neighbour held belongs to the channel shown until now; a new one follows once this
    // channel plays. (Held on, a failure of this open would read as the panel refusing it.)
    if (m_prebuffer)
        m_prebuffer->prepare({});
    // A playlist's channel may name request headers for its stream; they go with this open only.
    // (Headers and task are made before the co_await: GCC 12 mishandles temporaries with
    // destructors inside a co_await expression.)
    const M3uEntry *entry = m_channel ? m_channel->entry() : nullptr;
    const StreamHeaders headers = entry ? entry->streamHeaders() : StreamHeaders();
    auto opening = player->open(address, headers);
    const bool opened = co_await std::move(opening);
    if (!self || !player)
        co_return;
    if (!opened) {
        m_refusedNotice.check(m_registry, *player);
        co_return;
    }
    player->setSubtitleTrackId(QStringLiteral("auto"));
}

void ChannelPlayerState::setNeighbourId(const QString &id)
{
    if (id == m_neighbourId)
        return;
    m_neighbourId = id;
    emit neighbourChanged();
    schedulePrebuffer();
}

QString ChannelPlayerState::prebufferAddress() const
{
    return m_prebuffer ? m_prebuffer->address() : QString();
}

bool ChannelPlayerState::takePrebuffered(const QString &address)
{
    if (!m_prebuffer || !m_ownPlayer)
        return false;
    MpvPlayer *ready = m_prebuffer->take(address, m_player);
    if (!ready)
        return false;
    ready->setParent(this);
    // The engine handed over starts counting anew: its unseen past is no retry of this channel.
    PlaybackCounters::resetOf(ready);
    m_player = ready;
    m_prebuffer->setShown(ready);
    watchShown();
    emit playerChanged();
    schedulePrebuffer();
    return true;
}

void ChannelPlayerState::schedulePrebuffer()
{
    // Only an engine of our own can be handed over, and only a live channel has neighbours.
    if (!m_ownPlayer || m_prebufferQueued)
        return;
    if (!m_prebuffer) {
        if (m_neighbourId.isEmpty())
            return;
        m_prebuffer = new ChannelPrebuffer(m_registry, this);
        connect(m_prebuffer, &ChannelPrebuffer::addressChanged, this, &ChannelPlayerState::prebufferChanged);
        m_prebuffer->setShown(m_player);
        watchShown();
    }
    m_prebufferQueued = true;
    QMetaObject::invokeMethod(this, &ChannelPlayerState::prebufferNeighbour, Qt::QueuedConnection);
}

void ChannelPlayerState::watchShown()
{
    disconnect(m_shownStarted);
    if (!m_player)
        return;
    // The neighbour waits for the shown channel's first picture, so as not to slow it down.
    m_shownStarted =
        connect(m_player->state(), &MpvPlayerState::playbackStarted, this, &ChannelPlayerState::schedulePrebuffer);
}

void ChannelPlayerState::prebufferNeighbour()
{
    m_prebufferQueued = false;
    if (!m_prebuffer || !m_player)
        return;
    const ChannelPtr neighbour =
        catchUp() || m_neighbourId.isEmpty() ? ChannelPtr() : m_registry.get<ContentBloc>().channelById(m_neighbourId);
    if (!neighbour || !m_prebuffer->enabled()) {
        m_prebuffer->prepare({});
        return;
    }
    const MpvPlayerState &shown = *m_player->state();
    if (!shown.playing() || shown.buffering() || m_player->opening())
        return; // playbackStarted asks again
    const M3uEntry *entry = neighbour->entry();
    m_prebuffer->prepare(deriveAddress(m_registry, ContentsType::channel, neighbour), entry ? entry->streamHeaders() : StreamHeaders());
}

void ChannelPlayerState::onProgramSkip(bool next)
{
    ContentBloc &contents = m_registry.get<ContentBloc>();
    const ProgramList programs = contents.state().programs.value_or(ProgramList{});
    int at = contents.state().selectedProgramIndex;
    if (next) {
        if (at >= programs.size() - 1)
            return;
        ++at;
    } else {
        if (at < 1)
            return;
        --at;
    }
    if (!programs.at(at).hasArchive) {
        if (m_registry.isRegistered<AppShell>())
            m_registry.get<AppShell>().showToast(QStringLiteral("Unavailable to play the program"));
        return;
    }
    // The selection is taken at once by the state holder, before the rebuild derives the address.
    contents.selectProgram(at);
    resetCounters();
    rebuild();
}

void ChannelPlayerState::resetCounters()
{
    PlaybackCounters::resetOf(player());
}
