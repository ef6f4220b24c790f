#pragma once

#include "models/channel_model.h"
#include "platform/mpv/mpv_player.h"
#include "player/played_item.h"
#include "repositories/player/player_status.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Registry;

// The watchdog's two counters of one engine, shared by the bars drawn over it (the normal view's
// and the full-screen page's, of which one watches at a time) and reset by the screens that
// change what it plays. Bars over other engines (a covered screen's) count apart.
class PlaybackCounters : public QObject
{
    Q_OBJECT

public:
    explicit PlaybackCounters(QObject *parent = nullptr) : QObject(parent) {}
    // The engine's counters, made on first use; null without an engine.
    static PlaybackCounters *of(MpvPlayer *player);
    static void resetOf(MpvPlayer *player);
    void reset()
    {
        retries = 0;
        bufferingTicks = 0;
    }

    // Retries asked for since the stream last played.
    int retries{0};
    // Consecutive watchdog ticks that saw the stream loading.
    int bufferingTicks{0};
};

// What one watchdog tick sees of the engine.
struct WatchdogInput
{
    bool playing{false};   // a file is open, not paused and not at its end
    bool buffering{false}; // starting or waiting for data
    bool completed{false}; // at the end of the file
    qint64 duration{0};    // microseconds, 0 when unknown
    bool advancing{false}; // the position moved on since the previous tick
};

// The outcome of one tick: the new status and whether the owner is asked to retry.
struct WatchdogStep
{
    PlayerStatus status{PlayerStatus::none};
    bool retry{false};
    bool ended{false};
};

// The logic of the control bar drawn over every player: the keyboard map, showing and hiding
// the bars, and the one-second watchdog that decides between nothing, the loading spinner and
// the no-signal picture, keeps the live programme on air and asks the owner to retry a stopped
// stream. The QML bar draws from it and forwards input; the owner (player screen, channel
// player) answers its requests. The tick and the clock can be driven by a test.
class PlayerControlBarState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // Inputs.
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY kindChanged)
    Q_PROPERTY(QVariant item READ itemVariant WRITE setItemVariant NOTIFY itemChanged)
    // The owner answers retryRequested (the player screen gives no retry action).
    Q_PROPERTY(bool hasRetry MEMBER m_hasRetry NOTIFY changed)
    // Marks each item it is given as recently watched. The full-screen page's bar leaves that to
    // the normal view's bar, which lives on beneath it and sees the same items.
    Q_PROPERTY(bool marksWatched MEMBER m_marksWatched NOTIFY changed)
    // The video view is in full screen: Escape then leaves it instead of going back.
    Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY changed)
    // The video view this bar is drawn over. Of the bars over one engine (the normal view's and
    // the full-screen page's) only the one over the view that shows the picture runs the
    // watchdog, so that the shared counters move once a second.
    Q_PROPERTY(QObject *video MEMBER m_video NOTIFY changed)
    // Another screen (or the guide grid) is over this player: its engine waits paused, silent
    // and unwatched, and plays on when uncovered (a live channel from the broadcast's edge)
    // unless the user had paused it.
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY changed)
    // Whether the one-second timer drives the watchdog (tests turn it off and call tick()).
    Q_PROPERTY(bool autoTick READ autoTick WRITE setAutoTick NOTIFY changed)
    // Delay before shown bars hide again, 7 s.
    Q_PROPERTY(int hideDelay READ hideDelay WRITE setHideDelay NOTIFY changed)
    // What the bar shows.
    Q_PROPERTY(int status READ statusValue NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool barsVisible READ barsVisible NOTIFY changed)
    Q_PROPERTY(bool small READ small NOTIFY changed)
    Q_PROPERTY(bool pausedByUser READ pausedByUser NOTIFY changed)
    // The stream played to its end (and is not followed by another): the play control replays.
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    // "play.png" or "pause.png".
    Q_PROPERTY(QString playIcon READ playIcon NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    // The seek bar: position and length in seconds (for a live HLS stream, its window).
    Q_PROPERTY(double seekPosition READ seekPosition NOTIFY changed)
    Q_PROPERTY(double seekLength READ seekLength NOTIFY changed)
    // The stream can be sought (libmpv's "seekable"; a live HLS window is shown but not seekable).
    Q_PROPERTY(bool seekable READ seekable NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(bool liked READ liked NOTIFY changed)
    // Live: how far the picture is behind the broadcast ("-04:12"); empty when at it.
    Q_PROPERTY(QString liveBadge READ liveBadge NOTIFY changed)
    // Recording: live channels and catch-up can be recorded (R, the record button); "mm:ss" of
    // the recording running on this bar's engine.
    Q_PROPERTY(bool canRecord READ canRecord NOTIFY kindChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(QString recordingTime READ recordingTime NOTIFY changed)
    // Live: {startTimestamp, stopTimestamp, title} of the programme on air and of the next one;
    // empty maps when there is none.
    Q_PROPERTY(QVariantMap programmeOnAir READ programmeOnAir NOTIFY changed)
    Q_PROPERTY(QVariantMap nextProgramme READ nextProgramme NOTIFY changed)
    // The seek bar's look (UtilRepository::setPlayerTheme): barHeight, barHoverHeight,
    // areaHeight, barColor, playedColor, thumbSize, thumbColor, barTransitionMs, thumbTransitionMs.
    Q_PROPERTY(QVariantMap theme READ theme CONSTANT)

public:
    static constexpr qint64 knownDurationUs = 100000; // 100 ms
    static constexpr int bufferingTickLimit = 20;
    static constexpr int retryLimit = 3;
    static constexpr double maxVolume = 200.0;
    // A file that stops within this distance of its length has played to its end.
    static constexpr qint64 endToleranceUs = 1500000;

    // Takes its collaborators from the interface's registry.
    explicit PlayerControlBarState(QObject *parent = nullptr);
    PlayerControlBarState(Registry &registry, QObject *parent = nullptr);
    ~PlayerControlBarState() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    ContentsType kind() const { return m_kind; }
    QString kindName() const { return contentsTypeName(m_kind); }
    void setKindName(const QString &name);
    void setKind(ContentsType kind);
    PlayedItem item() const { return m_item; }
    void setItem(const PlayedItem &item);
    QVariant itemVariant() const { return QVariant::fromValue(m_item); }
    void setItemVariant(const QVariant &item) { setItem(item.value<PlayedItem>()); }
    bool fullScreen() const { return m_fullScreen; }
    void setFullScreen(bool fullScreen);
    bool autoTick() const { return m_autoTick; }
    void setAutoTick(bool on);
    int hideDelay() const { return m_hideTimer.interval(); }
    void setHideDelay(int ms) { m_hideTimer.setInterval(ms); }
    void setHasRetry(bool has) { m_hasRetry = has; }
    void setMarksWatched(bool marks) { m_marksWatched = marks; }
    void setVideo(QObject *video) { m_video = video; }
    bool covered() const { return m_covered; }
    void setCovered(bool covered);
    // Whether this bar's view shows the picture (true without a view or without views at all).
    bool showsVideo() const;
    // The local clock of the programme on air and of nothing else.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    PlayerStatus status() const { return m_status; }
    int statusValue() const { return int(m_status); }
    QString statusText() const { return playerStatusText(m_status); }
    bool live() const { return m_kind == ContentsType::channel; }
    QString title() const;
    bool barsVisible() const { return m_barsVisible; }
    bool small() const { return m_small; }
    bool pausedByUser() const { return m_pausedByUser; }
    bool ended() const { return m_ended; }
    QString playIcon() const;
    QString positionText() const;
    double seekPosition() const;
    double seekLength() const;
    bool seekable() const { return m_seekable; }
    double volume() const;
    bool liked() const { return m_item.liked(); }
    QString liveBadge() const;
    bool canRecord() const { return m_kind == ContentsType::channel || m_kind == ContentsType::program; }
    bool recording() const;
    QString recordingTime() const;
    // What a recording started now is called: the channel and the programme on air.
    QString recordingTitle() const;
    QVariantMap programmeOnAir() const;
    QVariantMap nextProgramme() const;
    static QVariantMap theme();
    const std::optional<ProgramModel> &currentProgramme() const { return m_onAir; }

    // Creation: watched mark, engine listeners, the ticker. QML runs it when the bar is
    // complete; C++ owners and tests call it once the inputs are set.
    Q_INVOKABLE void initState();
    void classBegin() override {}
    void componentComplete() override { initState(); }

    // One watchdog tick (every second while autoTick is on).
    Q_INVOKABLE void tick();
    // One tick's decision on the engine's counters.
    static WatchdogStep watchdogStep(const WatchdogInput &input, PlayerStatus current, PlaybackCounters &counters);
    // Whether a file that stopped at `position` (microseconds) played to its end; a stream cut
    // short stops well before its length. An unknown length counts as the end.
    static bool playedToTheEnd(qint64 position, qint64 duration);

    // The bar's area and the window's width: below half the window the bars never show.
    Q_INVOKABLE void setArea(double width, double windowWidth);

    // A key-down event; true when the key belongs to the players' map.
    Q_INVOKABLE bool handleKeyboard(int key);
    // Mouse moved over the video / left it.
    Q_INVOKABLE void onHover();
    Q_INVOKABLE void onHoverExit();

    Q_INVOKABLE void goBack();
    Q_INVOKABLE void playOrPause();
    Q_INVOKABLE void onSkip(bool next);
    Q_INVOKABLE void onLike();
    // Live: back to the broadcast from a pause or a rewind (End, a click on the badge).
    Q_INVOKABLE void goLive();
    // Starts or stops recording what plays (R, the record buttons).
    Q_INVOKABLE void toggleRecording();
    Q_INVOKABLE void seekForward();
    Q_INVOKABLE void seekPreview();
    // Seek bar: to a position in seconds.
    Q_INVOKABLE void seekTo(double seconds);
    // Keyboard steps: +/- 10 within 0 and the engine's maximum.
    Q_INVOKABLE void volumUp();
    Q_INVOKABLE void volumDown();
    // The on-screen buttons: only while there is room to step.
    Q_INVOKABLE void volumeUpButton();
    Q_INVOKABLE void volumeDownButton();
    // The volume slider: value 0 to 1 of the full range.
    Q_INVOKABLE void setVolumeFraction(double value);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void setAutioTrack();
    Q_INVOKABLE void setSubtitle();
    Q_INVOKABLE void showSearch() { emit searchRequested(); }
    // An item chosen in the in-player search (the dialog has closed).
    Q_INVOKABLE void pick(const QVariant &item) { emit pickRequested(item); }

signals:
    void playerChanged();
    void kindChanged();
    void itemChanged();
    // Redraw: status, bars, clock, position and guide lines.
    void changed();
    void backRequested();
    void skipRequested(bool next);
    void retryRequested();
    void pickRequested(const QVariant &item);
    void searchRequested();
    void fullScreenToggleRequested();
    void leaveFullScreenRequested();

private:
    void addListeners();
    void takeGuide();
    void refreshProgramme(const QDateTime &now);
    bool programmeRefreshDue(const QDateTime &now) const;
    void watchdog();
    // Live: follows the broadcast and ends a pause that would outgrow the buffer.
    void followBroadcast();
    bool canSeek();
    void showBars();
    void hideBars();
    void onCompleted(bool completed);
    void leftTheEnd();
    void askVolume(double volume);
    double volumeAskedLast() const;
    void markWatched();

    Registry &m_registry;
    QPointer<MpvPlayer> m_player;
    QPointer<QObject> m_video;
    bool m_covered{false};
    // The engine played when this bar was covered: it plays on when uncovered.
    bool m_playOnUncover{false};
    ContentsType m_kind{ContentsType::none};
    PlayedItem m_item;
    bool m_initialised{false};
    bool m_hasRetry{false};
    bool m_marksWatched{true};
    // The item last marked as watched by this bar ("kind/id"), so that each one is marked once.
    QString m_markedKey;
    bool m_fullScreen{false};
    bool m_autoTick{true};
    PlayerStatus m_status{PlayerStatus::none};
    bool m_barsVisible{false};
    bool m_small{false};
    bool m_pausedByUser{false};
    bool m_ended{false};
    // Volumes asked of the engine that it has not reported yet, oldest first: a key pressed
    // before the last step was reported steps from the last one asked for.
    QList<double> m_askedVolumes;
    bool m_seekable{false};
    qint64 m_lastTickPosition{-1};
    double m_volumeBeforeMute{-1};
    ChannelPtr m_guideChannel;
    std::optional<ProgramModel> m_onAir;
    ProgramList m_programmes;
    qint64 m_lastRefreshMinute{-1};
    std::function<QDateTime()> m_clock{[] { return QDateTime::currentDateTime(); }};
    QTimer m_ticker;
    QTimer m_hideTimer;
    QList<QMetaObject::Connection> m_listeners;
};
