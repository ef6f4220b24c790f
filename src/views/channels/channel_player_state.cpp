#include "channels/channel_player_state.h"

#include "app/app_context.h"
#include "blocs/content/content_bloc.h"
#include "player/player_control_bar_state.h"
#include "repositories/content/m3u_catchup.h"
#include "repositories/player/player_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/app_shell.h"

#include <QCoroFuture>
#include <QDateTime>

ChannelPlayerState::ChannelPlayerState(QObject *parent) : ChannelPlayerState(AppContext::registry(), parent)
{}

ChannelPlayerState::ChannelPlayerState(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
    m_subtitleSize = registry.get<UtilRepository>().getSubtitleSize();
}

ChannelPlayerState::~ChannelPlayerState()
{
    // A given engine belongs to the owner; only our own is released.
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
    m_player = player;
    emit playerChanged();
    if (m_complete)
        rebuild();
}

void ChannelPlayerState::setKindName(const QString &name)
{
    const ContentsType kind =
        contentsTypeFrom(name) == ContentsType::program ? ContentsType::program : ContentsType::channel;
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
        m_player = new MpvPlayer(this);
        m_ownPlayer = true;
        emit playerChanged();
    }
    rebuild();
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
    if (!m_channel)
        return {};
    const PlayerRepository &repository = m_registry.get<PlayerRepository>();
    const bool m3u = repository.playbackAccount().isM3u;
    if (!catchUp()) {
        return m3u ? m_channel->m3uUrl()
                   : repository.getPlayUrl(QStringLiteral("live"), m_channel->id(), m_channel->extension());
    }
    const ContentState &state = m_registry.get<ContentBloc>().state();
    const ProgramList programs = state.programs.value_or(ProgramList{});
    const int at = state.selectedProgramIndex;
    if (at < 0 || at >= programs.size())
        return m3u ? m_channel->m3uUrl() : QString();
    if (!m3u)
        return repository.getProgramPlayUrl(m_channel->id(), programs.at(at));
    // An M3U channel's archive address comes from its catch-up attributes; a channel without
    // one plays its live address.
    const M3uEntry *entry = m_channel->entry();
    const ProgramModel &program = programs.at(at);
    const QString archive =
        entry ? M3uCatchUp::address(M3uCatchUp::of(*entry), m_channel->m3uUrl(),
                                    program.startTimestamp.toLongLong(), program.stopTimestamp.toLongLong(),
                                    QDateTime::currentSecsSinceEpoch(),
                                    repository.playbackAccount().serverTimeOffset)
              : QString();
    return archive.isEmpty() ? m_channel->m3uUrl() : archive;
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
    if (player->requestedAddress() == address && (player->state()->playing() || player->opening()))
        co_return;
    m_playAddress = address;
    emit playAddressChanged();
    // A playlist's channel may name request headers for its stream; they go with this open only.
    // (Headers and task are made before the co_await: GCC 12 mishandles temporaries with
    // destructors inside a co_await expression.)
    const M3uEntry *entry = m_channel ? m_channel->entry() : nullptr;
    const StreamHeaders headers = entry ? entry->streamHeaders() : StreamHeaders();
    auto opening = player->open(address, headers);
    const bool opened = co_await std::move(opening);
    if (!self || !player || !opened)
        co_return;
    player->setSubtitleTrackId(QStringLiteral("auto"));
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
    PlaybackCounters::reset();
}
