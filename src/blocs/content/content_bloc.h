#pragma once

#include "blocs/content/content_event.h"
#include "blocs/content/content_state.h"
#include "blocs/content/record_positions.h"
#include "blocs/state_holder.h"

#include <QCoroTask>
#include <QObject>

class Registry;
class ContentRepository;
class PlayerRepository;
class StorageRepository;

// The one holder of the loaded catalogue. Each method raises its event and returns at once;
// handlers may overlap at their waits and build every emission from the state held then.
class ContentBloc : public QObject, public StateHolder<ContentBloc, ContentState, ContentNotice>
{
    Q_OBJECT
public:
    explicit ContentBloc(Registry &registry, QObject *parent = nullptr);

    void loadContents(const QString &m3uUrl = QString());
    void liked(ContentsType type, const QString &id, bool liked);
    void watched(ContentsType type, const QString &id);
    void addToContinueMovies(const QString &id, double progress);
    void selectChannel(bool isCategory, int index);
    void updatePrograms(const ProgramList &programs);
    void selectProgram(int index);
    void clearSearch();
    void clear();
    // Empties the stored data of every playlist and the core box (the PIN stays); ends with
    // localContentCleared.
    void clearLocalContent();

    // The first loaded channel with this id, found through an index (built once per list),
    // or null.
    ChannelPtr channelById(const QString &id);

signals:
    // `notice` says which lists are new and which records' marks changed in place.
    void stateChanged(const ContentState &state, const ContentNotice &notice);
    // The end of clearLocalContent: one message per box that could not be cleared, or none.
    void localContentCleared(const QStringList &failures);

private:
    QCoro::Task<> onLoadContents(LoadContents event);
    QCoro::Task<> onLikedContent(LikedContent event);
    QCoro::Task<> onWatchedContent(WatchedContent event);
    QCoro::Task<> onAddToContinueMovies(AddToContinueMovies event);
    void onSelectChannel(const SelectChannel &event);
    void onUpdatePrograms(const UpdatePrograms &event);
    void onSelectProgram(const SelectProgram &event);
    QCoro::Task<> onClearContentSearch();
    void onClearContents();
    QCoro::Task<> onClearLocalContent(ClearLocalContent event);

    // Publishes the changed state; the notice's replaced lists are found here.
    void emitState(ContentProcessStatus status, ContentChanges changes = {}, ContentNotice notice = {});
    // Applies `mark` to the first record with this id in the list of its type and tells the
    // notice its position. False when that list does not hold it; other types (an episode)
    // have nothing here to mark and count as done.
    template <typename Mark>
    bool markRecord(ContentsType type, const QString &id, ContentNotice &notice, Mark mark);

    Registry &m_registry;
    ContentRepository &m_contents;
    PlayerRepository &m_player;
    StorageRepository &m_storage;
    RecordPositions<ContentList> m_moviePositions;
    RecordPositions<ContentList> m_seriesPositions;
    RecordPositions<ChannelList> m_channelPositions;
};
