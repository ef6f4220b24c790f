#pragma once

#include "platform/mpv/mpv_options.h"
#include "repositories/recording/recording_schedule.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class MpvPlayer;
class Registry;
class StreamRecorder;

// Runs the recordings of the schedule while the program runs: when one begins, the channel's
// live address opens on an engine of its own that draws and sounds nothing, and what it plays
// is recorded once it plays; when it ends, the recorder stops and the engine goes.
//
// A scheduled recording is a second stream to the panel beside whatever plays, so it runs only
// where the account allows one (the rule of channels played ahead); while it holds that stream,
// no neighbour channel is played ahead (ChannelPrebuffer asks holdsStream()).
class ScheduledRecorder : public QObject
{
    Q_OBJECT
public:
    // Every run is told with a notice; this class makes them, registered in the registry, at the
    // program's start.
    explicit ScheduledRecorder(Registry &registry, QObject *parent = nullptr);
    ~ScheduledRecorder() override;

    // The engines' options (an engine that draws nothing and has no sound unless a test says).
    void setEngineOptions(const MpvOptions &options) { m_options = options; }
    static MpvOptions unseenOptions();
    // Whether the account allows a stream beside the one the user watches.
    static bool secondStreamAllowed(Registry &registry);

    // A scheduled recording has a stream open (or opening).
    bool holdsStream() const { return !m_runs.empty(); }
    // The engine recording this programme, or null.
    MpvPlayer *engineOf(const QString &channelId, qint64 start) const;

signals:
    void holdsStreamChanged();

private:
    struct Run
    {
        ScheduledRecording recording;
        QPointer<MpvPlayer> player;
        QPointer<StreamRecorder> recorder;
    };

    void begin(const ScheduledRecording &recording);
    void stopAll();
    void end(const ScheduledRecording &recording);
    void startRecorder(Run *run);
    void fail(Run *run, const QString &message);
    // Releases the engine and forgets the run.
    void finish(Run *run);
    Run *runOf(const ScheduledRecording &recording) const;
    void tell(const QString &message);

    Registry &m_registry;
    MpvOptions m_options;
    std::vector<std::unique_ptr<Run>> m_runs;
};
