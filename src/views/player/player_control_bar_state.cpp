#include "player/player_control_bar_state.h"

#include "app/app_context.h"
#include "blocs/content/content_bloc.h"
#include "platform/mpv/mpv_properties.h"
#include "player/live_timeshift.h"
#include "player/qml_track_chooser.h"
#include "repositories/player/player_repository.h"
#include "repositories/recording/stream_recorder.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"

#include <QColor>

namespace {

constexpr qint64 second = 1000000;

QVariantMap programmeMap(const ProgramModel &programme)
{
    return {{QStringLiteral("startTimestamp"), programme.startTimestamp.toDouble()},
            {QStringLiteral("stopTimestamp"), programme.stopTimestamp.toDouble()},
            {QStringLiteral("title"), programme.title}};
}

} // namespace

PlaybackCounters *PlaybackCounters::of(MpvPlayer *player)
{
    if (!player)
        return nullptr;
    if (auto *found = player->findChild<PlaybackCounters *>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new PlaybackCounters(player);
}

void PlaybackCounters::resetOf(MpvPlayer *player)
{
    if (PlaybackCounters *counters = of(player))
        counters->reset();
}

PlayerControlBarState::PlayerControlBarState(QObject *parent)
    : PlayerControlBarState(AppContext::registry(), parent)
{}

PlayerControlBarState::PlayerControlBarState(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
    m_ticker.setInterval(1000);
    connect(&m_ticker, &QTimer::timeout, this, &PlayerControlBarState::tick);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(7000);
    connect(&m_hideTimer, &QTimer::timeout, this, &PlayerControlBarState::hideBars);
}

PlayerControlBarState::~PlayerControlBarState()
{
    for (const auto &connection : std::as_const(m_listeners))
        disconnect(connection);
}

void PlayerControlBarState::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    m_player = player;
    // Another engine (a pre-buffered channel handed over) has a position of its own.
    m_lastTickPosition = -1;
    if (m_initialised)
        addListeners();
    emit playerChanged();
    emit changed();
}

void PlayerControlBarState::setKindName(const QString &name)
{
    setKind(contentsTypeFrom(name));
}

void PlayerControlBarState::setKind(ContentsType kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void PlayerControlBarState::setItem(const PlayedItem &item)
{
    if (m_item == item)
        return;
    m_item = item;
    takeGuide();
    // The owner often learns its item after the bar was complete (a screen finds it by id, a
    // skip or a pick replaces it): each new item is marked when it arrives.
    if (m_initialised)
        markWatched();
    emit itemChanged();
    emit changed();
}

void PlayerControlBarState::markWatched()
{
    // Episodes are marked by the player screen, with their series, when it steps to one.
    if (!m_marksWatched || !m_item.isValid() || m_kind == ContentsType::episod)
        return;
    // Films and channels by their id in the content state. A catch-up programme is watched on
    // its channel.
    const QString id = m_item.id();
    const ContentsType kind = m_kind == ContentsType::program ? ContentsType::channel : m_kind;
    const QString key = contentsTypeName(kind) + QLatin1Char('/') + id;
    if (key == m_markedKey)
        return;
    m_markedKey = key;
    // Told once the current event is over: the item usually arrives inside a binding update of
    // the screen that opens the player, which the state holders' news must not run into.
    QMetaObject::invokeMethod(
        this,
        [this, kind, id] {
            if (m_registry.isRegistered<ContentBloc>())
                m_registry.get<ContentBloc>().watched(kind, id);
        },
        Qt::QueuedConnection);
}

void PlayerControlBarState::setFullScreen(bool fullScreen)
{
    if (m_fullScreen == fullScreen)
        return;
    m_fullScreen = fullScreen;
    emit changed();
}

void PlayerControlBarState::setCovered(bool covered)
{
    if (m_covered == covered)
        return;
    m_covered = covered;
    // Of the bars over one engine, the one over the picture shown pauses and resumes it.
    if (m_player && showsVideo()) {
        if (covered) {
            const MpvPlayerState &state = *m_player->state();
            m_playOnUncover = !m_pausedByUser && !m_ended && (state.playing() || m_player->opening());
            m_player->pause();
        } else if (m_playOnUncover) {
            m_playOnUncover = false;
            PlaybackCounters::resetOf(m_player);
            m_lastTickPosition = -1;
            m_player->play();
            // What arrived meanwhile is behind the broadcast: a live channel goes back to it.
            if (live())
                LiveTimeshift::of(m_player)->goLive();
        }
    }
    emit changed();
}

void PlayerControlBarState::setAutoTick(bool on)
{
    if (m_autoTick == on)
        return;
    m_autoTick = on;
    if (!on)
        m_ticker.stop();
    else if (m_initialised)
        m_ticker.start();
    emit changed();
}

QString PlayerControlBarState::title() const
{
    return m_item.title();
}

QString PlayerControlBarState::playIcon() const
{
    // "play" offers what the user can do: resume their pause, or play again after the end. A
    // stream that is opening or failed is not paused, and shows "pause".
    const bool showPlay = m_pausedByUser || m_ended;
    return showPlay ? QStringLiteral("play.png") : QStringLiteral("pause.png");
}

QString PlayerControlBarState::positionText() const
{
    const qint64 position = m_player ? m_player->state()->position() / second : 0;
    const qint64 duration = m_player ? m_player->state()->duration() / second : 0;
    return UtilRepository::getTimeStrFromSeconds(position) + QStringLiteral(" / ") +
           UtilRepository::getTimeStrFromSeconds(duration);
}

double PlayerControlBarState::seekPosition() const
{
    return m_player ? double(m_player->state()->position()) / second : 0.0;
}

double PlayerControlBarState::seekLength() const
{
    return m_player ? double(m_player->state()->duration()) / second : 0.0;
}

double PlayerControlBarState::volume() const
{
    return m_player ? m_player->state()->volume() : 100.0;
}

QVariantMap PlayerControlBarState::programmeOnAir() const
{
    return m_onAir ? programmeMap(*m_onAir) : QVariantMap();
}

QVariantMap PlayerControlBarState::nextProgramme() const
{
    if (!m_onAir)
        return {};
    for (qsizetype i = 0; i + 1 < m_programmes.size(); ++i) {
        const ProgramModel &programme = m_programmes.at(i);
        if (programme.startTimestamp == m_onAir->startTimestamp && programme.id == m_onAir->id)
            return programmeMap(m_programmes.at(i + 1));
    }
    return {};
}

QVariantMap PlayerControlBarState::theme()
{
    const PlayerTheme theme = UtilRepository::setPlayerTheme();
    const auto colour = [](unsigned int argb) { return QColor::fromRgba(argb); };
    return {{QStringLiteral("barHeight"), theme.barHeight},
            {QStringLiteral("barHoverHeight"), theme.barHoverHeight},
            {QStringLiteral("areaHeight"), theme.areaHeight},
            {QStringLiteral("barColor"), colour(theme.barColor)},
            {QStringLiteral("playedColor"), colour(theme.playedColor)},
            {QStringLiteral("thumbSize"), theme.thumbSize},
            {QStringLiteral("thumbColor"), colour(theme.thumbColor)},
            {QStringLiteral("barTransitionMs"), theme.barTransitionMs},
            {QStringLiteral("thumbTransitionMs"), theme.thumbTransitionMs}};
}

void PlayerControlBarState::initState()
{
    if (m_initialised)
        return;
    m_initialised = true;
    markWatched();
    addListeners();
    if (m_autoTick)
        m_ticker.start();
}

void PlayerControlBarState::addListeners()
{
    for (const auto &connection : std::as_const(m_listeners))
        disconnect(connection);
    m_listeners.clear();
    if (!m_player)
        return;
    MpvPlayerState *state = m_player->state();
    if (live())
        m_listeners << connect(LiveTimeshift::of(m_player), &LiveTimeshift::changed, this,
                               &PlayerControlBarState::changed);
    m_listeners << connect(state, &MpvPlayerState::completedChanged, this,
                           &PlayerControlBarState::onCompleted);
    m_askedVolumes.clear();
    m_listeners << connect(state, &MpvPlayerState::volumeChanged, this, [this](double reported) {
        // The engine caught up to one of ours (those before it were passed over), or someone
        // else set the volume: then nothing of ours is pending any more.
        const qsizetype at = m_askedVolumes.indexOf(reported);
        if (at < 0)
            m_askedVolumes.clear();
        else
            m_askedVolumes.remove(0, at + 1);
    });
    m_listeners << connect(state, &MpvPlayerState::bufferingChanged, this, [this](bool buffering) {
        if (buffering && !m_pausedByUser) {
            m_status = PlayerStatus::buffering;
            emit changed();
        }
    });
    // Anything that starts playback again (an open, the engine itself) ends a user's pause.
    m_listeners << connect(state, &MpvPlayerState::playingChanged, this, [this](bool playing) {
        if (playing && m_pausedByUser) {
            m_pausedByUser = false;
        }
        if (playing)
            m_ended = false;
        emit changed();
    });
}

bool PlayerControlBarState::playedToTheEnd(qint64 position, qint64 duration)
{
    return duration <= 0 || position >= duration - endToleranceUs;
}

void PlayerControlBarState::onCompleted(bool completed)
{
    if (live())
        return;
    if (!completed) {
        leftTheEnd();
        return;
    }
    const MpvPlayerState *state = m_player ? m_player->state() : nullptr;
    const bool finished = !state || playedToTheEnd(state->position(), state->duration());
    if (m_kind == ContentsType::episod && finished) {
        m_pausedByUser = false;
        PlaybackCounters::resetOf(m_player);
        emit skipRequested(true);
        return;
    }
    // A film or a recording that played to its end, or any file cut short on its way, is no
    // lost signal: it waits for the user with the bars and the play control shown.
    m_ended = true;
    m_status = PlayerStatus::none;
    PlaybackCounters::resetOf(m_player);
    showBars();
    m_hideTimer.stop();
    emit changed();
}

void PlayerControlBarState::leftTheEnd()
{
    if (!m_ended)
        return;
    // A seek back from the end: the engine stays paused where the end left it (keep-open), and
    // that pause is the user's to lift, like one of their own.
    m_ended = false;
    m_pausedByUser = m_player && m_player->state()->paused();
    PlaybackCounters::resetOf(m_player);
    emit changed();
}

void PlayerControlBarState::takeGuide()
{
    if (m_kind != ContentsType::channel || !m_item.channel())
        return;
    const ChannelPtr &channel = m_item.channel();
    if (!m_guideChannel || m_guideChannel->id() != channel->id()) {
        m_guideChannel = channel;
        m_onAir.reset();
        m_programmes.clear();
        m_lastRefreshMinute = -1;
        if (channel->currentProgram) {
            m_onAir = *channel->currentProgram;
            m_programmes = channel->programs.value_or(ProgramList{});
        }
    }
    // The guide may be attached to the channel after the player was built.
    if (channel->programs && !channel->programs->isEmpty())
        m_programmes = *channel->programs;
    if (!m_onAir && channel->currentProgram)
        m_onAir = *channel->currentProgram;
}

bool PlayerControlBarState::programmeRefreshDue(const QDateTime &now) const
{
    // Once a minute, also when the one-second timer skipped second 0, and at once when the shown
    // programme has ended.
    const qint64 secs = now.toSecsSinceEpoch();
    if (secs / 60 != m_lastRefreshMinute)
        return true;
    return m_onAir && secs >= m_onAir->stopTimestamp.toLongLong();
}

void PlayerControlBarState::refreshProgramme(const QDateTime &now)
{
    const qint64 secs = now.toSecsSinceEpoch();
    m_lastRefreshMinute = secs / 60;
    m_onAir.reset();
    for (const ProgramModel &programme : std::as_const(m_programmes)) {
        if (programme.startTimestamp.toLongLong() <= secs && secs < programme.stopTimestamp.toLongLong()) {
            m_onAir = programme;
            break;
        }
    }
}

void PlayerControlBarState::tick()
{
    takeGuide();
    if (live() && m_guideChannel && !m_programmes.isEmpty()) {
        const QDateTime now = m_clock();
        if (programmeRefreshDue(now))
            refreshProgramme(now);
    }
    if (live() && m_player)
        followBroadcast();
    if (!m_pausedByUser && !m_covered && showsVideo())
        watchdog();
    canSeek();
    emit changed();
}

void PlayerControlBarState::followBroadcast()
{
    LiveTimeshift *timeshift = LiveTimeshift::of(m_player);
    timeshift->sample();
    const auto tell = [this](const char *key, const char *text) {
        if (m_registry.isRegistered<UtilRepository>())
            m_registry.get<UtilRepository>().showToast(
                m_registry.get<UtilRepository>().getText(QString::fromLatin1(key), QString::fromLatin1(text)), 460);
    };
    switch (timeshift->boundBuffer()) {
    case LiveTimeshift::BufferStep::RenewedBehind:
        m_pausedByUser = false;
        tell("timeshift_renewed", "The pause buffer was renewed: back to the live broadcast");
        break;
    case LiveTimeshift::BufferStep::RenewedLowDisk: {
        // Said once a run: the disk stays short until the user frees it.
        static bool told = false;
        if (!told)
            tell("timeshift_low_disk", "Less than 2 GB free on the disk: live TV is played without a pause buffer");
        told = true;
        m_pausedByUser = false;
        break;
    }
    default:
        break;
    }
    // A pause longer than the buffer would lose what it kept: playing on keeps all of it.
    if (m_pausedByUser && timeshift->behindUs() >= LiveTimeshift::bufferUs()) {
        m_pausedByUser = false;
        m_player->play();
        if (m_registry.isRegistered<UtilRepository>())
            m_registry.get<UtilRepository>().showToast(
                m_registry.get<UtilRepository>().getText(
                    QStringLiteral("timeshift_full"), QStringLiteral("The pause buffer is full: playing on")),
                400);
    }
}

QString PlayerControlBarState::liveBadge() const
{
    return live() && m_player ? LiveTimeshift::of(m_player)->badgeText() : QString();
}

bool PlayerControlBarState::recording() const
{
    return StreamRecorder::isRecording(m_player);
}

QString PlayerControlBarState::recordingTime() const
{
    const StreamRecorder *recorder = StreamRecorder::of(m_player);
    return recorder ? recorder->elapsedText() : QString();
}

QString PlayerControlBarState::recordingTitle() const
{
    const QString name = m_item.title();
    // Guide titles are kept as the panels send them, in Base64.
    const QString programme =
        live() && m_onAir ? UtilRepository::tryDecodeBase64(m_onAir->title).value_or(QString()) : QString();
    return programme.isEmpty() ? name : name + QStringLiteral(" - ") + programme;
}

void PlayerControlBarState::toggleRecording()
{
    if (!canRecord() || !m_player || !m_registry.isRegistered<RecordingLibrary>())
        return;
    UtilRepository *util =
        m_registry.isRegistered<UtilRepository>() ? &m_registry.get<UtilRepository>() : nullptr;
    if (StreamRecorder *recorder = StreamRecorder::of(m_player)) {
        recorder->stop();
        emit changed();
        return;
    }
    const QString error =
        StreamRecorder::start(m_player, m_registry.get<RecordingLibrary>(), recordingTitle(), m_item.title());
    if (!error.isEmpty()) {
        if (util)
            util->showToast(error, 460);
        return;
    }
    if (StreamRecorder *recorder = StreamRecorder::of(m_player)) {
        // Told by the recorder, which may outlive this bar (a recording stopped by the disk
        // filling while another screen shows).
        connect(recorder, &StreamRecorder::finished, recorder,
                [util](const QString &, StreamRecorder::Outcome, const QString &message) {
                    if (util && !message.isEmpty())
                        util->showToast(message, 460);
                });
        connect(recorder, &QObject::destroyed, this, &PlayerControlBarState::changed);
    }
    emit changed();
}

void PlayerControlBarState::goLive()
{
    if (!live() || !m_player)
        return;
    m_pausedByUser = false;
    LiveTimeshift::of(m_player)->goLive();
    emit changed();
}

bool PlayerControlBarState::showsVideo() const
{
    if (!m_video || !m_player || !m_player->videoOwner())
        return true;
    return m_player->videoOwner() == m_video;
}

WatchdogStep PlayerControlBarState::watchdogStep(const WatchdogInput &input, PlayerStatus current,
                                                 PlaybackCounters &counters)
{
    // The end of a file: nothing to retry and no lost signal.
    if (input.completed)
        return {PlayerStatus::none, false, true};
    const bool playing = input.playing && !input.buffering;
    // A live stream may report no length at all; its position moving on is proof enough.
    if (playing && (input.duration > knownDurationUs || input.advancing)) {
        counters.reset();
        return {PlayerStatus::playing};
    }
    if (input.playing || input.buffering) {
        if (counters.bufferingTicks > bufferingTickLimit)
            return {PlayerStatus::error};
        ++counters.bufferingTicks;
        return {PlayerStatus::buffering};
    }
    if (current == PlayerStatus::error)
        return {PlayerStatus::error};
    if (counters.retries >= retryLimit)
        return {PlayerStatus::error};
    counters.bufferingTicks = 0;
    ++counters.retries;
    return {current, true};
}

void PlayerControlBarState::watchdog()
{
    if (!m_player)
        return;
    const MpvPlayerState &state = *m_player->state();
    const qint64 position = state.position();
    // A live channel that reaches an end has stopped: it goes through the retries.
    const bool completed = state.completed() && !live();
    const WatchdogInput input{state.playing() && !state.completed(), state.buffering(), completed,
                              state.duration(), m_lastTickPosition >= 0 && position > m_lastTickPosition};
    m_lastTickPosition = position;
    const WatchdogStep step = watchdogStep(input, m_status, *PlaybackCounters::of(m_player));
    if (step.ended) {
        // An episode has already asked for the next one.
        if (m_kind != ContentsType::episod && !m_ended)
            onCompleted(true);
        return;
    }
    m_status = step.status;
    if (step.retry && m_hasRetry)
        emit retryRequested();
}

void PlayerControlBarState::setArea(double width, double windowWidth)
{
    const bool small = width < windowWidth / 2;
    if (small == m_small)
        return;
    m_small = small;
    emit changed();
}

bool PlayerControlBarState::handleKeyboard(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        goBack();
        return true;
    case Qt::Key_Space:
        playOrPause();
        return true;
    case Qt::Key_Right:
        seekForward();
        return true;
    case Qt::Key_Left:
        seekPreview();
        return true;
    case Qt::Key_Up:
        volumUp();
        return true;
    case Qt::Key_Down:
        volumDown();
        return true;
    case Qt::Key_F:
        toggleFullScreen();
        return true;
    case Qt::Key_M:
        toggleMute();
        return true;
    case Qt::Key_R:
        if (!canRecord())
            return false;
        toggleRecording();
        return true;
    case Qt::Key_End:
        if (!live())
            return false;
        goLive();
        return true;
    default:
        return false;
    }
}

void PlayerControlBarState::onHover()
{
    if (m_barsVisible)
        return;
    showBars();
}

void PlayerControlBarState::onHoverExit()
{
    hideBars();
}

void PlayerControlBarState::showBars()
{
    if (!m_barsVisible) {
        m_barsVisible = true;
        emit changed();
    }
    m_hideTimer.start();
}

void PlayerControlBarState::hideBars()
{
    m_hideTimer.stop();
    if (!m_barsVisible)
        return;
    m_barsVisible = false;
    emit changed();
}

void PlayerControlBarState::goBack()
{
    if (m_fullScreen) {
        emit leaveFullScreenRequested();
        return;
    }
    PlaybackCounters::resetOf(m_player);
    emit backRequested();
}

void PlayerControlBarState::playOrPause()
{
    if (!m_player)
        return;
    if (m_ended) {
        // Replay from the start after the end; a file cut short goes on from where it stopped.
        const MpvPlayerState &state = *m_player->state();
        m_ended = false;
        m_pausedByUser = false;
        m_player->seek(playedToTheEnd(state.position(), state.duration()) ? 0 : state.position());
        m_player->play();
        emit changed();
        return;
    }
    m_player->playOrPause();
    m_pausedByUser = !m_pausedByUser;
    emit changed();
}

void PlayerControlBarState::onSkip(bool next)
{
    m_pausedByUser = false;
    m_ended = false;
    PlaybackCounters::resetOf(m_player);
    emit skipRequested(next);
}

void PlayerControlBarState::onLike()
{
    if (!live() || !m_item.channel())
        return;
    const bool liked = !m_item.channel()->liked;
    m_item.channel()->liked = liked;
    if (m_registry.isRegistered<ContentBloc>())
        m_registry.get<ContentBloc>().liked(m_kind, m_item.id(), liked);
    emit changed();
}

bool PlayerControlBarState::canSeek()
{
    m_seekable =
        m_player && m_player->state()->duration() > 0 && m_player->engine().property("seekable").toBool();
    return m_seekable;
}

void PlayerControlBarState::seekForward()
{
    if (live()) {
        if (m_player)
            LiveTimeshift::of(m_player)->seekBy(double(PlayerRepository::seekStep) / second);
        return;
    }
    // A live stream has nowhere ahead to go: without a length, or with only a live window that
    // libmpv cannot seek in.
    if (!canSeek())
        return;
    m_registry.get<PlayerRepository>().seekForward(*m_player);
}

void PlayerControlBarState::seekPreview()
{
    if (live()) {
        if (m_player)
            LiveTimeshift::of(m_player)->seekBy(-double(PlayerRepository::seekStep) / second);
        return;
    }
    if (m_player)
        m_registry.get<PlayerRepository>().seekPreview(*m_player);
}

void PlayerControlBarState::seekTo(double seconds)
{
    if (canSeek())
        m_player->seek(qint64(qBound(0.0, seconds, seekLength()) * second));
}

void PlayerControlBarState::askVolume(double volume)
{
    if (!m_player)
        return;
    // A volume the engine has already is not reported again, so it is not waited for.
    if (volume != volumeAskedLast())
        m_askedVolumes.append(volume);
    m_player->setVolume(volume);
}

double PlayerControlBarState::volumeAskedLast() const
{
    return m_askedVolumes.isEmpty() ? volume() : m_askedVolumes.last();
}

void PlayerControlBarState::volumUp()
{
    if (m_player)
        askVolume(qBound(0.0, volumeAskedLast() + PlayerRepository::volumeStep, maxVolume));
}

void PlayerControlBarState::volumDown()
{
    if (m_player)
        askVolume(qBound(0.0, volumeAskedLast() - PlayerRepository::volumeStep, maxVolume));
}

void PlayerControlBarState::volumeUpButton()
{
    if (m_player && volumeAskedLast() < maxVolume)
        volumUp();
}

void PlayerControlBarState::volumeDownButton()
{
    if (m_player && volumeAskedLast() > 0)
        volumDown();
}

void PlayerControlBarState::setVolumeFraction(double value)
{
    if (m_player)
        askVolume(maxVolume * qBound(0.0, value, 1.0));
}

void PlayerControlBarState::toggleMute()
{
    if (m_player)
        m_player->engine().setProperty(MpvName::mute, !m_player->state()->muted());
}

void PlayerControlBarState::toggleFullScreen()
{
    if (m_fullScreen)
        emit leaveFullScreenRequested();
    else
        emit fullScreenToggleRequested();
}

void PlayerControlBarState::setAutioTrack()
{
    if (!m_player)
        return;
    QPointer<MpvPlayer> player = m_player;
    QmlTrackChooser chooser(m_registry);
    m_registry.get<PlayerRepository>().setAutioTrack(chooser, *m_player, [player](const MpvTrack &track) {
        if (player)
            player->setAudioTrack(track);
    });
}

void PlayerControlBarState::setSubtitle()
{
    if (!m_player)
        return;
    QPointer<MpvPlayer> player = m_player;
    QPointer<PlayerControlBarState> self(this);
    QmlTrackChooser chooser(m_registry);
    m_registry.get<PlayerRepository>().setSubtitle(chooser, *m_player, [player, self](const MpvTrack &track) {
        if (player)
            player->setSubtitleTrack(track);
        if (self)
            emit self->changed();
    });
}
