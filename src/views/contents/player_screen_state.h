#pragma once

#include "platform/mpv/mpv_player.h"
#include "player/played_item.h"
#include "player/refused_open_notice.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Registry;

// The state of the player screen (route `Player`), which plays a movie or an episode
// full-window with the control bar.
//
// Route properties (Shell.open(Shell.Player, {...})):
//   kind   — "movie" or "episod".
//   itemId — the item's `id`: a movie of the content state's `movies`, or an episode of the
//            episode state's `episods` (the series whose details are open).
//   recording — instead of a catalogue item, the file name of a recording of the recordings
//            library, played from the disk as a movie.
// They are read once, when the screen is complete; an id that is not found plays nothing.
//
// The screen takes its own engine and releases it when it goes away; the opener may have started
// the item's open already (openAhead), so that the stream connects while the screen is built. It offers to
// resume at the saved progress of every item it plays (once its file has started), stores the
// continue-watching fraction on back, on every skip and on a pick from the in-player search,
// steps through the movies of the category or the episodes of the season, and starts the next
// episode when one completes (asked by the control bar).
//
// A recording is in no catalogue list and no history: its place (milliseconds) is kept by the
// recordings library on the same occasions, offered on its next opening, and forgotten once it
// has played to its end; it has no neighbours to step to.
class PlayerScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY itemChanged)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY itemChanged)
    Q_PROPERTY(QString recording READ recording WRITE setRecording NOTIFY itemChanged)
    Q_PROPERTY(MpvPlayer *player READ player NOTIFY playerChanged)
    Q_PROPERTY(QVariant item READ itemVariant NOTIFY itemChanged)
    Q_PROPERTY(double subtitleSize READ subtitleSize CONSTANT)
    Q_PROPERTY(double progress READ progress NOTIFY itemChanged)
    Q_PROPERTY(bool promptShown READ promptShown NOTIFY promptShownChanged)
    Q_PROPERTY(QString playAddress READ playAddress NOTIFY itemChanged)

public:
    // Built by QML (the route's screen), the state takes its engine when the screen is complete:
    // the one the opener opened ahead, else a new one, so that the screen's build makes none it
    // would drop. Built from C++, it has a new engine at once.
    explicit PlayerScreenState(QObject *parent = nullptr);
    PlayerScreenState(Registry &registry, QObject *parent = nullptr);
    ~PlayerScreenState() override;

    QString kindName() const { return contentsTypeName(m_kind); }
    void setKindName(const QString &name);
    QString itemId() const { return m_itemId; }
    void setItemId(const QString &id);
    QString recording() const { return m_recording; }
    void setRecording(const QString &fileName);
    MpvPlayer *player() const { return m_player; }
    PlayedItem item() const { return m_item; }
    QVariant itemVariant() const { return QVariant::fromValue(m_item); }
    double subtitleSize() const { return m_subtitleSize; }
    double progress() const { return m_progress; }
    bool promptShown() const { return m_promptShown; }
    QString playAddress() const { return m_playAddress; }

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Finds the item, follows the position when it has progress, and opens it.
    Q_INVOKABLE void start();

    // Control-bar requests.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void onSkip(bool next);
    Q_INVOKABLE void pickItem(const QVariant &item) { pickItem(item.value<PlayedItem>()); }
    void pickItem(const PlayedItem &item);
    // The resume prompt's "Ok".
    Q_INVOKABLE void resumeAccepted();
    Q_INVOKABLE void addToContinue();

    // The rules, on plain values.
    // The fraction to store for a position and a length in whole seconds, if any.
    static std::optional<double> continueFraction(qint64 positionSeconds, qint64 durationSeconds);
    // The prompt's target in whole seconds and its text ("01:02:03", "45:10").
    static qint64 resumeTarget(qint64 durationSeconds, double progress);
    static QString resumeTimeText(qint64 seconds);
    // The neighbour of position `at` in a list of `count`, or -1 at the ends.
    static int neighbour(int at, int count, bool next);

    // Starts the open of the route's item ({kind, itemId}) on an engine the screen built next
    // takes over. Only where the engine can start at once (its render context exists); a screen
    // that does not come drops it with the next call.
    static void openAhead(Registry &registry, const QVariantMap &arguments);

signals:
    void playerChanged();
    void itemChanged();
    void promptShownChanged();
    // Show the resume dialog with this time text.
    void resumePromptRequested(const QString &timeText);
    // The screen should close.
    void closeRequested();

private:
    PlayerScreenState(Registry &registry, bool engineAtOnce, QObject *parent);
    QCoro::Task<> init();
    QString addressOf(const PlayedItem &item) const;
    static PlayedItem findItem(Registry &registry, ContentsType kind, const QString &id);
    static QString addressOf(Registry &registry, ContentsType kind, const PlayedItem &item);
    // A movie record for a recording of the library, invalid when the file is not listed.
    static PlayedItem findRecording(Registry &registry, const QString &fileName);
    static QString recordingAddress(Registry &registry, const QString &fileName);
    bool hasResumePoint() const;
    // The engine opened ahead for this screen's item, if there is one; a new one when the state
    // has none yet.
    void takeEngineOpenedAhead();
    void onPosition(qint64 position);
    void showResumeAlert();
    void setPromptShown(bool shown);
    void markEpisodeWatched();

    Registry &m_registry;
    MpvPlayer *m_player{nullptr};
    ContentsType m_kind{ContentsType::none};
    QString m_itemId;
    QString m_recording;
    // Where the recording was left, in whole seconds (0: from the start).
    qint64 m_recordingResume{0};
    PlayedItem m_item;
    double m_subtitleSize{40.0};
    QString m_playAddress;
    RefusedOpenNotice m_refusedNotice;
    double m_progress{0.0};
    bool m_promptShown{false};
    bool m_started{false};
    qint64 m_resumeTarget{0};
    QString m_markedEpisode; // series id "-" episode id
};
