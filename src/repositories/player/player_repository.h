#pragma once

#include "platform/mpv/mpv_track.h"
#include "repositories/player/playback_account.h"
#include "repositories/player/track_chooser.h"
#include "shared/utils/contents_type.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

class MpvPlayer;
class Registry;
class StorageRepository;
class UtilRepository;

class PlayerRepository
{
public:
    explicit PlayerRepository(Registry &registry);

    // Viewing history of the current playlist (player_repository_history.cpp).
    // Switches the id in the type's favourites; true when stored.
    QCoro::Task<bool> liked(ContentsType type, QString id);
    // Puts the id at the front of the type's watched list unless it is there already.
    QCoro::Task<bool> watched(ContentsType type, QString id);
    // Stores "<id>-<position>" at the front of the continue-watching list (episodes: the id is
    // series id ":" episode id).
    QCoro::Task<bool> saveToContinueWatching(ContentsType type, QString id, double position);
    // The stored position of an item, 0.0 when none.
    double continueWatchingPosition(ContentsType type, const QString &id) const;

    // --- Play addresses and player controls (player_repository_playback.cpp) ---

    // The selected playlist's server, credentials, stream format and M3U flag.
    void setPlaybackAccount(const PlaybackAccount &account) { m_account = account; }
    const PlaybackAccount &playbackAccount() const { return m_account; }

    // Xtream Codes play address: server/kind/user/password/id.extension, each part percent-encoded
    // as a path segment. Live addresses take their extension from the "stream-format" setting or
    // the playlist's stream format.
    QString getPlayUrl(const QString &kind, const QString &id, const QString &extension) const;
    // Catch-up address of a programme given by its start and stop (seconds since 1970, as text).
    // Empty when a timestamp is not a whole decimal number.
    QString getProgramPlayUrl(const QString &streamId, const QString &startTimestamp,
                              const QString &stopTimestamp) const;
    template <typename Program>
    QString getProgramPlayUrl(const QString &streamId, const Program &program) const
    {
        return getProgramPlayUrl(streamId, program.startTimestamp, program.stopTimestamp);
    }

    // Offer the player's audio (subtitle) tracks in the chooser, or a notice when there is no
    // real track; pick receives the confirmed track.
    void setAutioTrack(TrackChooser &chooser, MpvPlayer &player, std::function<void(const MpvTrack &)> pick);
    void setSubtitle(TrackChooser &chooser, MpvPlayer &player, std::function<void(const MpvTrack &)> pick);

    // 30-second seek steps and 10-point volume steps; they start the engine operation and return.
    void seekForward(MpvPlayer &player);
    void seekPreview(MpvPlayer &player);
    void volumUp(MpvPlayer &player);
    void volumDown(MpvPlayer &player);

    // The rules behind the operations above, on plain values (microseconds for positions).
    struct TrackOffer
    {
        QList<MpvTrack> tracks;
        int selectedIndex{-1};
    };
    static bool hasRealTrack(const QList<MpvTrack> &tracks);
    static TrackOffer offerTracks(const QList<MpvTrack> &tracks, const QString &currentId);
    static int chooserHeight(int entries);
    static qint64 seekForwardTarget(qint64 position, qint64 duration);
    static qint64 seekBackTarget(qint64 position);
    static constexpr qint64 seekStep = 30000000;
    static constexpr double volumeStep = 10.0;

private:
    void chooseTrack(TrackChooser &chooser, const QList<MpvTrack> &tracks, const MpvTrack &current,
                     TrackChooserRequest request, const QString &noticeKey, const QString &noticeFallback,
                     std::function<void(const MpvTrack &)> pick);

    Registry &m_registry;
    UtilRepository &m_util;
    StorageRepository &m_storage;
    PlaybackAccount m_account;
};
