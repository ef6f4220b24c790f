#include "channels/channel_prebuffer.h"

#include "channels/scheduled_recorder.h"
#include "platform/mpv/mpv_properties.h"
#include "repositories/player/player_repository.h"
#include "shared/config/registry.h"
#include "shared/config/settings.h"
#include "shared/utils/logging.h"
#include "shared/utils/stream_address.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

ChannelPrebuffer::Mode ChannelPrebuffer::modeFrom(const QString &setting)
{
    if (setting == "on"_L1)
        return Mode::On;
    if (setting == "off"_L1)
        return Mode::Off;
    return Mode::Auto;
}

bool ChannelPrebuffer::allows(Mode mode, const PlaybackAccount &account)
{
    switch (mode) {
    case Mode::Off:
        return false;
    case Mode::On:
        return account.isM3u || account.maxConnections != 1;
    case Mode::Auto:
        return !account.isM3u && (account.maxConnections == 0 || account.maxConnections >= 2);
    }
    return false;
}

void ChannelPrebuffer::forgetTurnedOff()
{
    s_turnedOff.clear();
    s_dead.clear();
}

bool ChannelPrebuffer::refusesConnection(int httpStatus)
{
    // Forbidden (over the connection limit, as most panels say it), Too Many Requests, Service
    // Unavailable.
    return httpStatus == 403 || httpStatus == 429 || httpStatus == 503;
}

void ChannelPrebuffer::setClock(std::function<qint64()> clock)
{
    s_clock = std::move(clock);
}

qint64 ChannelPrebuffer::now()
{
    static QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return s_clock ? s_clock() : started.elapsed();
}

bool ChannelPrebuffer::isDead(const QString &address)
{
    const auto found = s_dead.constFind(address);
    if (found == s_dead.cend())
        return false;
    if (now() < found.value())
        return true;
    s_dead.erase(found);
    return false;
}

ChannelPrebuffer::ChannelPrebuffer(Registry &registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
    // A scheduled recording that begins takes the neighbour's stream.
    if (registry.isBuilt<ScheduledRecorder>())
        connect(&registry.get<ScheduledRecorder>(), &ScheduledRecorder::holdsStreamChanged, this, [this] {
            if (!enabled())
                close();
        });
}

ChannelPrebuffer::~ChannelPrebuffer()
{
    for (const auto &connection : std::as_const(m_shownWatch))
        disconnect(connection);
    if (m_hidden)
        m_hidden->release();
}

QString ChannelPrebuffer::accountKey() const
{
    const PlaybackAccount account = m_registry.get<PlayerRepository>().playbackAccount();
    // An M3U list's server address is its own address.
    return (account.isM3u ? u"m3u "_s : u"xtream "_s) + account.serverAddress + u' ' + account.userName;
}

bool ChannelPrebuffer::enabled() const
{
    if (!m_registry.isRegistered<PlayerRepository>())
        return false;
    // The second stream the account allows is a scheduled recording's while it runs.
    if (m_registry.isBuilt<ScheduledRecorder>() && m_registry.get<ScheduledRecorder>().holdsStream())
        return false;
    const QString setting =
        m_registry.isRegistered<Settings>() ? m_registry.get<Settings>().prebufferChannels : u"auto"_s;
    if (!allows(modeFrom(setting), m_registry.get<PlayerRepository>().playbackAccount()))
        return false;
    const auto off = s_turnedOff.constFind(accountKey());
    return off == s_turnedOff.cend() || now() >= off.value();
}

void ChannelPrebuffer::setShown(MpvPlayer *shown)
{
    if (shown == m_shown)
        return;
    for (const auto &connection : std::as_const(m_shownWatch))
        disconnect(connection);
    m_shownWatch.clear();
    m_shown = shown;
    if (!shown)
        return;
    // A panel that allows one stream may end the first one when the second opens. A drop later
    // on is the shown stream's own (the watchdog deals with it).
    const auto dropped = [this] {
        if (!m_address.isEmpty() && m_openedAtMs >= 0 && now() - m_openedAtMs <= dropAnswerMs)
            turnOff("the shown stream dropped as a neighbour opened");
    };
    m_shownWatch << connect(shown->state(), &MpvPlayerState::fileFailed, this, dropped)
                 << connect(shown->state(), &MpvPlayerState::completedChanged, this, [dropped](bool completed) {
                        if (completed)
                            dropped();
                    });
}

void ChannelPrebuffer::prepare(const QString &address, const StreamHeaders &headers)
{
    if (address.isEmpty() || !enabled() || isDead(address)) {
        close();
        return;
    }
    if (address == m_address && m_hidden && !m_hidden->isReleased())
        return;
    if (!m_hidden) {
        m_hidden = new MpvPlayer(this);
        watchHidden();
    }
    m_hidden->keepDecodingUnseen(true);
    // Only the stream shown keeps a pause buffer on disk.
    m_hidden->setKeepsPauseBuffer(false);
    m_hidden->engine().setProperty(MpvName::mute, true);
    m_hidden->setAudioTrackId(u"auto"_s);
    m_hidden->setSubtitleTrackId(u"auto"_s);
    m_address = address;
    m_headers = headers;
    m_openedAtMs = now();
    emit addressChanged();
    QPointer<ChannelPrebuffer> self(this);
    const QString opened = address;
    m_hidden->open(address, headers).then(this, [self, opened](bool accepted) {
        if (self && !accepted && self->m_address == opened)
            self->markDead(opened, "the neighbour could not be opened");
    });
}

MpvPlayer *ChannelPrebuffer::take(const QString &address, MpvPlayer *previous)
{
    if (address.isEmpty() || address != m_address || !m_hidden || m_hidden->isReleased() || !previous)
        return nullptr;
    MpvPlayer *ready = m_hidden;
    const MpvPlayerState &state = *ready->state();
    if (!state.lastError().isEmpty() || !(state.playing() || ready->opening()))
        return nullptr;
    for (const auto &connection : std::as_const(m_hiddenWatch))
        disconnect(connection);
    m_hiddenWatch.clear();
    // The sound follows the user's volume from one engine to the other.
    ready->engine().setProperty(MpvName::volume, previous->state()->volume());
    ready->engine().setProperty(MpvName::mute, previous->state()->muted());
    ready->keepDecodingUnseen(false);
    // The stream it plays was opened without a pause buffer on disk (a pause keeps what
    // libmpv holds in memory); its next ones get one.
    ready->setKeepsPauseBuffer(true);
    if (previous->engine().filesStarted() >= filesBeforeExchange) {
        // Aged: it goes with the stream it showed, and a fresh engine from the pool waits for
        // the next neighbour instead.
        previous->release();
        previous->deleteLater();
        m_hidden = new MpvPlayer(this);
    } else {
        previous->setParent(this);
        previous->engine().setProperty(MpvName::mute, true);
        previous->engine().stop();
        m_hidden = previous;
    }
    m_hidden->keepDecodingUnseen(true);
    watchHidden();
    m_address.clear();
    emit addressChanged();
    qCInfo(lcPlayer, "pre-buffered channel handed over: %s", qPrintable(StreamAddress::forLog(address)));
    return ready;
}

void ChannelPrebuffer::watchHidden()
{
    if (!m_hidden)
        return;
    const QPointer<MpvPlayer> hidden = m_hidden;
    // Only the stream asked for counts: the closing of a previous one says nothing.
    const auto failed = [this, hidden](const char *reason) {
        if (hidden == m_hidden && !m_address.isEmpty() && hidden->requestedAddress() == m_address)
            judgeFailure(m_address, reason);
    };
    m_hiddenWatch << connect(m_hidden->state(), &MpvPlayerState::fileFailed, this,
                             [failed] { failed("the neighbour failed"); })
                  << connect(m_hidden->state(), &MpvPlayerState::completedChanged, this, [failed](bool completed) {
                         if (completed)
                             failed("the neighbour's stream ended");
                     });
}

void ChannelPrebuffer::judgeFailure(const QString &address, const char *reason)
{
    // libmpv does not say what the server answered, so the address is asked once more, for its
    // answer's status only: a refusal of the connection is the account's, anything else (not
    // found, a server error, no answer, a stream that does open) the channel's.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(statusAskMs);
    for (const auto &[name, value] : m_headers.headers())
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    QNetworkReply *reply = m_network->get(request);
    const QByteArray why(reason);
    const auto judge = [this, reply, address, why] {
        if (reply->property("judged").toBool())
            return;
        reply->setProperty("judged", true);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->abort();
        reply->deleteLater();
        if (address != m_address)
            return;
        if (refusesConnection(status))
            turnOff("the panel refused a second connection");
        else
            markDead(address, why.constData());
    };
    // The headers are enough; a stream that opens is not read.
    connect(reply, &QNetworkReply::metaDataChanged, this, judge);
    connect(reply, &QNetworkReply::finished, this, judge);
}

void ChannelPrebuffer::turnOff(const char *reason)
{
    qCInfo(lcPlayer, "channel pre-buffering off for this playlist for a while: %s", reason);
    s_turnedOff.insert(accountKey(), now() + retryAfterMs);
    close();
    emit turnedOff();
}

void ChannelPrebuffer::markDead(const QString &address, const char *reason)
{
    qCInfo(lcPlayer, "channel not played ahead for a while: %s", reason);
    s_dead.insert(address, now() + retryAfterMs);
    if (address == m_address)
        close();
}

void ChannelPrebuffer::close()
{
    if (m_hidden && !m_address.isEmpty()) {
        m_hidden->engine().stop();
    }
    m_openedAtMs = -1;
    if (!m_address.isEmpty()) {
        m_address.clear();
        emit addressChanged();
    }
}
