/*
 * Builds Xtream Codes play and catch-up addresses from the PlaybackAccount and drives track
 * choosing, seeking and volume steps on an MpvPlayer. Static helpers hold the plain rules:
 * deduplicating tracks, the chooser height and clamped seek targets. The player methods read the
 * player state, compute with these helpers and hand the result to the engine or the chooser. Track
 * choosing shows a notice when no real track exists; otherwise it opens the chooser and calls pick
 * with the confirmed track.
 */
#include "platform/mpv/mpv_player.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/registry.h"
#include "shared/utils/app_shell.h"
#include "shared/utils/url_parts.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// The pattern admits only plain digits, refusing signs, spaces and fractions; ok still fails on
// digit runs too long for qint64, giving nullopt.
std::optional<qint64> wholeSeconds(const QString &timestamp)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(timestamp).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = timestamp.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

QString PlayerRepository::getPlayUrl(const QString &kind, const QString &id, const QString &extension) const
{
    QString ext = extension;
    // Live streams ignore the given extension: the setting "1" forces ts, "2" forces m3u8, and any
    // other value uses the playlist's format.
    if (kind == QLatin1String("live")) {
        const QString format = m_storage.getCoreData(QStringLiteral("stream-format"));
        if (format == QLatin1String("1"))
            ext = QStringLiteral("ts");
        else if (format == QLatin1String("2"))
            ext = QStringLiteral("m3u8");
        else
            ext = m_account.streamFormat;
    }
    return m_account.serverAddress + QLatin1Char('/') + kind + QLatin1Char('/') +
           UrlParts::pathSegment(m_account.userName) + QLatin1Char('/') +
           UrlParts::pathSegment(m_account.password) + QLatin1Char('/') +
           UrlParts::pathSegment(id + QLatin1Char('.') + ext);
}

QString PlayerRepository::getProgramPlayUrl(const QString &streamId, const QString &startTimestamp,
                                            const QString &stopTimestamp) const
{
    const auto start = wholeSeconds(startTimestamp);
    const auto stop = wholeSeconds(stopTimestamp);
    // Either timestamp failing gives an empty address, never a partial one.
    if (!start || !stop)
        return {};
    // The archive reads the start in the server's own clock, whatever the computer's zone.
    const QString startText = QDateTime::fromSecsSinceEpoch(*start - m_account.serverTimeOffset)
                                  .toLocalTime()
                                  .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    // The duration is in whole minutes: a programme of 3630 seconds gives 60.
    const qint64 minutes = (*stop - *start) / 60; // truncates toward zero
    // Credentials and stream id are encoded as query values here, while the start text goes in as
    // formatted, in the yyyy-MM-dd:HH-mm form.
    return m_account.serverAddress + QStringLiteral("/streaming/timeshift.php?username=") +
           UrlParts::queryValue(m_account.userName) + QStringLiteral("&password=") +
           UrlParts::queryValue(m_account.password) + QStringLiteral("&stream=") +
           UrlParts::queryValue(streamId) + QStringLiteral("&start=") + startText +
           QStringLiteral("&duration=") + QString::number(minutes);
}

bool PlayerRepository::hasRealTrack(const QList<MpvTrack> &tracks)
{
    // A list holding only pseudo tracks counts as having no choice, and the chooser is then not
    // opened.
    return std::any_of(tracks.begin(), tracks.end(), [](const MpvTrack &track) { return !track.isPseudo(); });
}

PlayerRepository::TrackOffer PlayerRepository::offerTracks(const QList<MpvTrack> &tracks,
                                                           const QString &currentId)
{
    TrackOffer offer;
    for (const MpvTrack &track : tracks) {
        // Every track the engine reports once, by id: untagged tracks and a second track of one
        // language are choices of their own.
        const bool listed = std::any_of(offer.tracks.begin(), offer.tracks.end(),
                                        [&](const MpvTrack &entry) { return entry.id == track.id; });
        if (!listed)
            offer.tracks.append(track);
    }
    // selectedIndex stays -1 when the current track's id is not among the offered tracks.
    for (int i = 0; i < offer.tracks.size(); ++i) {
        if (offer.tracks.at(i).id == currentId) {
            offer.selectedIndex = i;
            break;
        }
    }
    return offer;
}

int PlayerRepository::chooserHeight(int entries)
{
    // 50 per entry plus 200, capped at 600: 3 entries give 350, and 8 or more give 600.
    return qMin(50 * entries + 200, 600);
}

qint64 PlayerRepository::seekForwardTarget(qint64 position, qint64 duration)
{
    // Positions are microseconds, so a step is 30 s. At 100 s of a 110 s item the target is the
    // 110 s end, and at 50 s it is 80 s.
    return position <= duration - seekStep ? position + seekStep : duration;
}

qint64 PlayerRepository::seekBackTarget(qint64 position)
{
    // Back steps stop at 0: at 20 s the target is 0.
    return position >= seekStep ? position - seekStep : 0;
}

void PlayerRepository::chooseTrack(TrackChooser &chooser, const QList<MpvTrack> &tracks,
                                   const MpvTrack &current, TrackChooserRequest request,
                                   const QString &noticeKey, const QString &noticeFallback,
                                   std::function<void(const MpvTrack &)> pick)
{
    if (!hasRealTrack(tracks)) {
        // Without a registered AppShell the notice is dropped; either way the chooser is not
        // opened.
        if (m_registry.isRegistered<AppShell>())
            m_registry.get<AppShell>().showToast(m_util.getText(noticeKey, noticeFallback));
        return;
    }
    const TrackOffer offer = offerTracks(tracks, current.id);
    request.tracks = offer.tracks;
    request.selectedIndex = offer.selectedIndex;
    // The height follows the deduplicated count, not the engine's raw list.
    request.height = chooserHeight(int(offer.tracks.size()));
    // The callback keeps its own copy of the offered list, so the index is checked against what
    // was shown; out-of-range indices or an empty pick do nothing.
    chooser.chooseTrack(request, [tracks = offer.tracks, pick = std::move(pick)](int index) {
        if (index >= 0 && index < tracks.size() && pick)
            pick(tracks.at(index));
    });
}

void PlayerRepository::setAutioTrack(TrackChooser &chooser, MpvPlayer &player,
                                     std::function<void(const MpvTrack &)> pick)
{
    TrackChooserRequest request;
    request.titleKey = QStringLiteral("audio_track");
    request.titleFallback = QStringLiteral("Audio Track");
    // The current audio track's id preselects its entry in the offered list.
    chooseTrack(chooser, player.state()->audioTracks(), player.state()->audioTrack(), request,
                QStringLiteral("no_audio_track_exists"), QStringLiteral("No Audio Track exists"),
                std::move(pick));
}

void PlayerRepository::setSubtitle(TrackChooser &chooser, MpvPlayer &player,
                                   std::function<void(const MpvTrack &)> pick)
{
    TrackChooserRequest request;
    request.titleKey = QStringLiteral("subtitle");
    request.titleFallback = QStringLiteral("Subtitle");
    chooseTrack(chooser, player.state()->subtitleTracks(), player.state()->subtitleTrack(), request,
                QStringLiteral("no_subtitles_exists"), QStringLiteral("No Subtitles exists"),
                std::move(pick));
}

void PlayerRepository::seekForward(MpvPlayer &player)
{
    // The target comes from the position and duration in the player state at the moment of the
    // call.
    player.seek(seekForwardTarget(player.state()->position(), player.state()->duration()));
}

void PlayerRepository::seekPreview(MpvPlayer &player)
{
    player.seek(seekBackTarget(player.state()->position()));
}

void PlayerRepository::volumUp(MpvPlayer &player)
{
    // The new volume is the state's current volume plus 10, passed to setVolume unchanged.
    player.setVolume(player.state()->volume() + volumeStep);
}

void PlayerRepository::volumDown(MpvPlayer &player)
{
    player.setVolume(player.state()->volume() - volumeStep);
}
