#pragma once

#include "platform/mpv/mpv_options.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

// One libmpv core: creation and release, commands, properties and events. libmpv wakes us from
// its own threads; the wake-up only queues a call, and events are drained here on the Qt thread
// with mpv_wait_event(h, 0) until none is left. Nothing else of libmpv is called from its threads.
class MpvEngine : public QObject
{
    Q_OBJECT

public:
    explicit MpvEngine(const MpvOptions &options = MpvOptions::fromEnvironment(), QObject *parent = nullptr);
    ~MpvEngine() override;

    // An engine without a core, as a released one is: every call on it is harmless.
    static std::unique_ptr<MpvEngine> releasedEngine();
    const MpvOptions &options() const { return m_options; }

    bool isValid() const { return m_handle != nullptr; }
    // True when frames are drawn through a render context (vo=libmpv).
    bool drawsThroughRenderContext() const { return m_renderOutput; }
    QString errorString() const { return m_error; }

    // Shared so that a render context can keep the core alive until it has been freed: libmpv
    // requires the render context to go first. The core is destroyed off the Qt thread.
    std::shared_ptr<mpv_handle> handle() const { return m_handle; }

    // Asynchronous property write; requests reach the core in the order they were made.
    void setProperty(const char *name, const QVariant &value);
    // Synchronous property write: returns once the core has applied it (libmpv's error code).
    int setPropertyNow(const char *name, const QVariant &value);
    // Synchronous property read (for snapshots outside the observed set).
    QVariant property(const char *name) const;
    // Reports every change of the property through propertyChanged; a property is observed once
    // however often it is asked for.
    void observe(const char *name);
    // The last value reported for an observed property (invalid before the first report).
    QVariant observedValue(const QByteArray &name) const { return m_observed.value(name); }
    QList<QByteArray> observedNames() const { return m_observed.keys(); }
    // Runs a command asynchronously; the returned id comes back with commandFinished.
    quint64 command(const QVariantList &arguments);
    // The same with named arguments: "name" is the command's name.
    quint64 namedCommand(const QVariantMap &arguments);
    // Stops what plays and closes its stream; unanswered (no commandFinished).
    void stop();

    // The software render context, made on first use and kept with the core: a view that draws
    // through the software path borrows it, and an engine nobody shows keeps decoding into it.
    // Null when it cannot be made (another render context exists, or no core).
    mpv_render_context *softwareContext();
    bool hasSoftwareContext() const { return m_softwareContext != nullptr; }
    // Frees it, before a render context of another kind is made for the core.
    void freeSoftwareContext();

    // Files started on this core so far.
    int filesStarted() const { return m_filesStarted; }

    // Stops playback and lets the core go. The engine is not used again.
    void release();
    bool isReleased() const { return m_released; }

signals:
    void propertyChanged(const QByteArray &name, const QVariant &value);
    void fileStarted();
    void fileLoaded();
    void playbackRestarted();
    // reason is libmpv's mpv_end_file_reason; error is negative when the file failed.
    void fileEnded(int reason, int error);
    void commandFinished(quint64 id, int error);
    void released();

private:
    struct NoCore
    {};
    explicit MpvEngine(NoCore);
    quint64 sendCommand(const QVariant &arguments);
    static void wakeup(void *context);
    void drainEvents();

    MpvOptions m_options;
    std::shared_ptr<mpv_handle> m_handle;
    mpv_render_context *m_softwareContext{nullptr};
    QHash<QByteArray, QVariant> m_observed;
    std::atomic_bool m_drainQueued{false};
    QString m_error;
    quint64 m_nextCommandId{1};
    bool m_released{false};
    bool m_renderOutput{true};
    int m_filesStarted{0};
};
