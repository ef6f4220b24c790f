/*
 * Records scheduled programmes. When the recording schedule says one begins, a channel opens on a
 * muted engine with no picture or sound output. The library recorder starts once that stream
 * plays, and the engine closes when the schedule ends the recording or the recorder stops by
 * itself. Each recording is a Run in m_runs, found again by channel and start. finish() is the one
 * way a run leaves: it removes the run and releases its engine. holdsStreamChanged fires when the
 * first run is added and when the last one goes, and the channel prebuffer listens to it to give
 * up its own second stream.
 */
#include "channels/scheduled_recorder.h"

#include "blocs/content/content_bloc.h"
#include "channels/channel_player_state.h"
#include "channels/channel_prebuffer.h"
#include "platform/mpv/mpv_player.h"
#include "platform/mpv/mpv_properties.h"
#include "repositories/player/player_repository.h"
#include "repositories/recording/recording_library.h"
#include "repositories/recording/stream_recorder.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "shared/utils/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

namespace {

constexpr int toastWidth = 640;

} // namespace

// m_options is built once here and shared by every engine this recorder opens.
ScheduledRecorder::ScheduledRecorder(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(registry), m_options(unseenOptions())
{
    // The library outlives the recordings that add to it.
    (void)registry.get<RecordingLibrary>();
    RecordingSchedule &schedule = registry.get<RecordingSchedule>();
    connect(&schedule, &RecordingSchedule::began, this, &ScheduledRecorder::begin);
    connect(&schedule, &RecordingSchedule::ended, this, &ScheduledRecorder::end);
    // Quitting closes and names the files while the engines are still there.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &ScheduledRecorder::stopAll);
}

ScheduledRecorder::~ScheduledRecorder()
{
    // Nothing is told any more: the interface may be gone.
    const QSignalBlocker quiet(this);
    // Each recorder's finished signal is cut before stopAll() stops it. Stopping it here then
    // neither shows a toast nor queues a finish on this object.
    for (const auto &run : m_runs)
        if (run->recorder)
            disconnect(run->recorder, nullptr, this, nullptr);
    stopAll();
}

void ScheduledRecorder::stopAll()
{
    // Each file is closed and named before its engine goes.
    while (!m_runs.empty()) {
        // finish() erases the run it is given, so each turn shortens m_runs by one.
        Run *run = m_runs.back().get();
        if (run->recorder)
            run->recorder->stop();
        finish(run);
    }
}

MpvOptions ScheduledRecorder::unseenOptions()
{
    MpvOptions options;
    options.videoOutput = "null";
    options.audioOutput = "null";
    // Nobody waits for its picture: the stream is looked at in full, so every track's format is
    // known and the recording never has to open it again to learn it.
    options.fastStart = false;
    return options;
}

// Example: with the setting "off" and an Xtream account whose limit is 2, the mode becomes Auto,
// which allows the recording. An M3U list is allowed only under "on".
bool ScheduledRecorder::secondStreamAllowed(Registry &registry)
{
    if (!registry.isRegistered<PlayerRepository>())
        return false;
    ChannelPrebuffer::Mode mode = registry.isRegistered<Settings>()
                                      ? ChannelPrebuffer::modeFrom(registry.get<Settings>().prebufferChannels)
                                      : ChannelPrebuffer::Mode::Auto;
    // "off" says not to play channels ahead, nothing of what the account allows.
    if (mode == ChannelPrebuffer::Mode::Off)
        mode = ChannelPrebuffer::Mode::Auto;
    return ChannelPrebuffer::allows(mode, registry.get<PlayerRepository>().playbackAccount());
}

// Gives the engine recording the programme with this channel and start, or null.
MpvPlayer *ScheduledRecorder::engineOf(const QString &channelId, qint64 start) const
{
    for (const auto &run : m_runs)
        if (run->recording.sameProgramme(channelId, start))
            return run->player;
    return nullptr;
}

ScheduledRecorder::Run *ScheduledRecorder::runOf(const ScheduledRecording &recording) const
{
    for (const auto &run : m_runs)
        if (run->recording.sameProgramme(recording.channelId, recording.start))
            return run.get();
    return nullptr;
}

void ScheduledRecorder::tell(const QString &message)
{
    if (m_registry.isRegistered<UtilRepository>())
        m_registry.get<UtilRepository>().showToast(message, toastWidth);
}

void ScheduledRecorder::begin(const ScheduledRecording &recording)
{
    // A second began for a programme already running is ignored.
    if (runOf(recording))
        return;
    if (!secondStreamAllowed(m_registry)) {
        qCInfo(lcPlayer) << "scheduled recording skipped, one stream per account:" << recording.title;
        tell(u"Cannot record %1: this account allows one stream at a time, so a recording cannot run "
             u"beside what plays"_s.arg(recording.title));
        return;
    }
    const ChannelPtr channel = m_registry.get<ContentBloc>().channelById(recording.channelId);
    const QString address = ChannelPlayerState::deriveAddress(m_registry, ContentsType::channel, channel);
    if (address.isEmpty()) {
        tell(
            u"Cannot record %1: %2 is not in the channel list"_s.arg(recording.title, recording.channelName));
        return;
    }

    auto *player = new MpvPlayer(m_options, this);
    // The recording is its copy of the stream: no pause buffer beside it.
    player->setKeepsPauseBuffer(false);
    // An engine that failed to start is released and freed later, and no run is kept for it.
    if (!player->isValid()) {
        player->release();
        player->deleteLater();
        tell(u"Cannot record %1: the media engine could not be started"_s.arg(recording.title));
        return;
    }
    player->engine().setProperty(MpvName::mute, true);
    // The unique_ptr keeps each Run at one address while m_runs grows, so the lambdas below can
    // hold `run`.
    m_runs.push_back(std::make_unique<Run>(Run{recording, player, {}}));
    Run *run = m_runs.back().get();
    // Only the first run changes whether a stream is held.
    if (m_runs.size() == 1)
        emit holdsStreamChanged();
    qCInfo(lcPlayer) << "scheduled recording opens" << recording.title << "on" << recording.channelName;

    // libmpv records the tracks it has when recording starts: it starts once the stream shows.
    const auto startOnceShown = [this, run] {
        const MpvPlayerState &state = *run->player->state();
        if (state.playing() && !state.buffering() && !run->recorder)
            startRecorder(run);
    };
    connect(player->state(), &MpvPlayerState::playingChanged, this, startOnceShown);
    connect(player->state(), &MpvPlayerState::bufferingChanged, this, startOnceShown);
    // Once the recorder runs, a failure of the stream is the recorder's to report, not this one's.
    connect(player->state(), &MpvPlayerState::fileFailed, this, [this, run](const QString &error) {
        if (!run->recorder)
            fail(run, u"Cannot record %1: the channel could not be opened (%2)"_s.arg(run->recording.title,
                                                                                      error));
    });
    connect(player->state(), &MpvPlayerState::completedChanged, this, [this, run](bool completed) {
        if (completed && !run->recorder)
            fail(run, u"Cannot record %1: the channel's stream ended"_s.arg(run->recording.title));
    });
    // The open may answer after finish() has already freed the engine; the guard and the search
    // below then find nothing to fail.
    const QPointer<MpvPlayer> opened(player);
    const M3uEntry *entry = channel->entry();
    player->open(address, entry ? entry->streamHeaders() : StreamHeaders())
        .then(this, [this, opened](bool accepted) {
            if (accepted || !opened)
                return;
            for (const auto &kept : m_runs) {
                if (kept->player == opened && !kept->recorder) {
                    fail(kept.get(),
                         u"Cannot record %1: the channel could not be opened"_s.arg(kept->recording.title));
                    return;
                }
            }
        });
}

void ScheduledRecorder::startRecorder(Run *run)
{
    // An empty string means the recorder started.
    const QString error =
        StreamRecorder::start(run->player, m_registry.get<RecordingLibrary>(), run->recording.title,
                              run->recording.channelName, QDateTime::currentDateTime());
    if (!error.isEmpty()) {
        fail(run, error);
        return;
    }
    run->recorder = StreamRecorder::of(run->player);
    tell(u"Recording %1 (scheduled)"_s.arg(run->recording.title));
    // The recording is copied into the lambda because `run` may be gone by the time the recorder
    // finishes.
    connect(
        run->recorder, &StreamRecorder::finished, this,
        [this, recording = run->recording](const QString &, StreamRecorder::Outcome, const QString &message) {
            tell(message.isEmpty() ? u"Recording finished: %1"_s.arg(recording.title) : message);
            // A recording that stopped by itself (the stream ended, the disk filled) lets its
            // stream go at once; the schedule's end then finds nothing to do.
            QMetaObject::invokeMethod(
                this,
                [this, recording] {
                    // The run is looked up again by programme, since end() or stopAll() may
                    // already have removed it before this queued call ran.
                    if (Run *left = runOf(recording))
                        finish(left);
                },
                Qt::QueuedConnection);
        });
}

void ScheduledRecorder::fail(Run *run, const QString &message)
{
    qCInfo(lcPlayer) << "scheduled recording failed:" << message;
    tell(message);
    finish(run);
}

void ScheduledRecorder::end(const ScheduledRecording &recording)
{
    // A run that its recorder already finished is not found here, and nothing is done.
    Run *run = runOf(recording);
    if (!run)
        return;
    // A run whose recorder never started only has its engine closed.
    if (run->recorder)
        run->recorder->stop();
    finish(run);
}

void ScheduledRecorder::finish(Run *run)
{
    const auto found =
        std::find_if(m_runs.begin(), m_runs.end(), [run](const auto &kept) { return kept.get() == run; });
    if (found == m_runs.end())
        return;
    std::unique_ptr<Run> gone = std::move(*found);
    m_runs.erase(found);
    if (gone->player) {
        // Cutting the state signals first keeps the lambdas above from reaching this Run after it
        // is freed at the end of this method.
        disconnect(gone->player->state(), nullptr, this, nullptr);
        gone->player->release();
        gone->player->deleteLater();
    }
    // Only the removal of the last run tells listeners that no stream is held any more.
    if (m_runs.empty())
        emit holdsStreamChanged();
}
