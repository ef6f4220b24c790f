#include "platform/mpv/mpv_engine.h"

#include "platform/mpv/mpv_gl_contexts.h"
#include "platform/mpv/mpv_node.h"
#include "platform/mpv/mpv_properties.h"
#include "shared/utils/logging.h"
#include "shared/utils/stream_address.h"

#include <QByteArrayView>
#include <QMetaObject>
#include <QThreadPool>

#include <clocale>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mpv/client.h>
#include <mpv/render.h>

namespace {

void setOption(mpv_handle *handle, const char *name, const QByteArray &value)
{
    mpv_set_option_string(handle, name, value.constData());
}

// Options every player shares: an embedded, silent-by-request core that stays alive without a
// file and keeps the last frame at the end so that "completed" can be observed.
void applyOptions(mpv_handle *handle, const MpvOptions &options)
{
    setOption(handle, MpvName::vo,
              options.videoOutput.isEmpty() ? QByteArray("libmpv") : options.videoOutput);
    setOption(handle, MpvName::idle, "yes");
    setOption(handle, MpvName::keepOpen, "yes");
    setOption(handle, MpvName::terminal, "no");
    setOption(handle, MpvName::inputDefaultBindings, "no");
    setOption(handle, MpvName::osc, "no");
    setOption(handle, MpvName::ytdl, "no");
    setOption(handle, MpvName::hwdec, "no");
    // None of the scripts libmpv would start (each in a thread of its own) serves an embedded
    // player, and starting them is most of the time a new engine takes.
    setOption(handle, "load-scripts", "no");
    setOption(handle, "load-stats-overlay", "no");
    setOption(handle, "load-osd-console", "no");
    setOption(handle, "load-auto-profiles", "no");
    // A replaced file's stream is closed at once: by default the player grants a network stream
    // a tenth of a second to end tidily, which every channel switch would wait for.
    setOption(handle, "demuxer-termination-timeout", "0");
    // The players' volume slider spans 0 to 200 %.
    setOption(handle, "volume-max", "200");
    // A sane cache for films: read ahead up to a minute or 64 MiB, resume after 1 s of data.
    setOption(handle, MpvName::cache, "auto");
    setOption(handle, MpvName::cacheSecs, "60");
    setOption(handle, MpvName::demuxerMaxBytes, "64MiB");
    setOption(handle, MpvName::cachePauseWait, "1");
    if (options.fastStart) {
        // Streams announce their tracks within the first packets; probing less starts sooner.
        setOption(handle, MpvName::demuxerLavfAnalyzeDuration, "0.5");
        setOption(handle, MpvName::demuxerLavfProbesize, "500000");
    }
    if (!options.audioOutput.isEmpty())
        setOption(handle, MpvName::ao, options.audioOutput);
    // A sound device that cannot be opened (none on the computer, or taken) would make libmpv
    // drop the audio track altogether; its demuxer then reads no more of it, and a stream being
    // recorded, which takes only the tracks played, stops growing. The sound plays to no device.
    setOption(handle, MpvName::audioFallbackToNull, "yes");
    if (options.untimed) {
        setOption(handle, MpvName::untimed, "yes");
        setOption(handle, MpvName::aoNullUntimed, "yes");
    }
    for (const auto &[name, value] : options.extra)
        setOption(handle, name.constData(), value);
}

void destroyCore(mpv_handle *handle)
{
    // Terminating waits for the core's threads; keep that wait off the interface thread.
    QThreadPool::globalInstance()->start([handle] {
        mpv_terminate_destroy(handle);
#ifdef __GLIBC__
        // A core frees tens of megabytes in many pieces; hand the free pages back to the system.
        malloc_trim(0);
#endif
    });
}

} // namespace

MpvEngine::MpvEngine(NoCore) : QObject(nullptr)
{
    m_released = true;
}

std::unique_ptr<MpvEngine> MpvEngine::releasedEngine()
{
    return std::unique_ptr<MpvEngine>(new MpvEngine(NoCore{}));
}

MpvEngine::MpvEngine(const MpvOptions &options, QObject *parent) : QObject(parent), m_options(options)
{
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = mpv_create();
    if (!handle) {
        m_error = QStringLiteral("mpv_create failed");
        return;
    }
    applyOptions(handle, options);
    m_renderOutput = options.videoOutput.isEmpty() || options.videoOutput == "libmpv";
    const int status = mpv_initialize(handle);
    if (status < 0) {
        m_error = QString::fromUtf8(mpv_error_string(status));
        mpv_terminate_destroy(handle);
        return;
    }
    m_handle = std::shared_ptr<mpv_handle>(handle, destroyCore);
    // QEV_MPV_LOG=<level> echoes libmpv's log to stderr, for diagnosing streams.
    if (const QByteArray level = qgetenv("QEV_MPV_LOG"); !level.isEmpty())
        mpv_request_log_messages(handle, level.constData());
    mpv_set_wakeup_callback(handle, &MpvEngine::wakeup, this);
}

MpvEngine::~MpvEngine()
{
    release();
}

void MpvEngine::wakeup(void *context)
{
    auto *engine = static_cast<MpvEngine *>(context);
    // Many wake-ups collapse into one drain.
    if (!engine->m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(engine, &MpvEngine::drainEvents, Qt::QueuedConnection);
}

void MpvEngine::setProperty(const char *name, const QVariant &value)
{
    if (!m_handle)
        return;
    MpvNodeBuilder node(value);
    mpv_set_property_async(m_handle.get(), 0, name, MPV_FORMAT_NODE, node.node());
}

int MpvEngine::setPropertyNow(const char *name, const QVariant &value)
{
    if (!m_handle)
        return MPV_ERROR_UNINITIALIZED;
    MpvNodeBuilder node(value);
    return mpv_set_property(m_handle.get(), name, MPV_FORMAT_NODE, node.node());
}

QVariant MpvEngine::property(const char *name) const
{
    if (!m_handle)
        return {};
    mpv_node node;
    if (mpv_get_property(m_handle.get(), name, MPV_FORMAT_NODE, &node) < 0)
        return {};
    QVariant value = mpvNodeToVariant(&node);
    mpv_free_node_contents(&node);
    return value;
}

void MpvEngine::observe(const char *name)
{
    if (!m_handle || m_observed.contains(name))
        return;
    m_observed.insert(name, QVariant());
    mpv_observe_property(m_handle.get(), 0, name, MPV_FORMAT_NODE);
}

mpv_render_context *MpvEngine::softwareContext()
{
    if (m_softwareContext || !m_handle)
        return m_softwareContext;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&m_softwareContext, m_handle.get(), params) < 0)
        m_softwareContext = nullptr;
    return m_softwareContext;
}

void MpvEngine::freeSoftwareContext()
{
    if (!m_softwareContext)
        return;
    mpv_render_context_set_update_callback(m_softwareContext, nullptr, nullptr);
    mpv_render_context_free(m_softwareContext);
    m_softwareContext = nullptr;
}

quint64 MpvEngine::command(const QVariantList &arguments)
{
    return sendCommand(arguments);
}

quint64 MpvEngine::namedCommand(const QVariantMap &arguments)
{
    return sendCommand(arguments);
}

void MpvEngine::stop()
{
    if (!m_handle)
        return;
    const char *stop[] = {MpvName::stop, nullptr};
    mpv_command_async(m_handle.get(), 0, stop);
}

quint64 MpvEngine::sendCommand(const QVariant &arguments)
{
    const quint64 id = m_nextCommandId++;
    if (!m_handle) {
        // Keep the caller's contract: every command is answered.
        QMetaObject::invokeMethod(
            this, [this, id] { emit commandFinished(id, MPV_ERROR_UNINITIALIZED); }, Qt::QueuedConnection);
        return id;
    }
    MpvNodeBuilder node(arguments);
    mpv_command_node_async(m_handle.get(), id, node.node());
    return id;
}

void MpvEngine::release()
{
    if (m_released)
        return;
    m_released = true;
    if (!m_handle)
        return;
    mpv_set_wakeup_callback(m_handle.get(), nullptr, nullptr);
    // libmpv wants every render context gone before its core: an OpenGL one holds the core
    // until it is freed on the render thread.
    freeSoftwareContext();
    if (MpvGlContexts *contexts = MpvGlContexts::instance())
        contexts->drop(m_handle);
    const char *stop[] = {MpvName::stop, nullptr};
    mpv_command_async(m_handle.get(), 0, stop);
    m_handle.reset();
    emit released();
}

void MpvEngine::drainEvents()
{
    m_drainQueued = false;
    while (m_handle) {
        mpv_event *event = mpv_wait_event(m_handle.get(), 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *change = static_cast<mpv_event_property *>(event->data);
            const QVariant value = change->format == MPV_FORMAT_NODE
                                       ? mpvNodeToVariant(static_cast<mpv_node *>(change->data))
                                       : QVariant();
            const QByteArray name(change->name);
            m_observed.insert(name, value);
            emit propertyChanged(name, value);
            break;
        }
        case MPV_EVENT_START_FILE:
            ++m_filesStarted;
            emit fileStarted();
            break;
        case MPV_EVENT_FILE_LOADED:
            emit fileLoaded();
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            emit playbackRestarted();
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            emit fileEnded(end->reason, end->error);
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *message = static_cast<mpv_event_log_message *>(event->data);
            // libmpv's lines end with a line feed of their own.
            QByteArrayView text(message->text);
            if (text.endsWith('\n'))
                text.chop(1);
            // Its lines name the addresses played, credentials and all.
            qCInfo(lcPlayer, "[mpv %s] %s: %s", message->level, message->prefix,
                   qPrintable(StreamAddress::forLogText(QString::fromUtf8(text))));
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            // Our own unanswered commands carry no id.
            if (event->reply_userdata != 0)
                emit commandFinished(event->reply_userdata, event->error);
            break;
        default:
            break;
        }
    }
}
