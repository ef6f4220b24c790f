#pragma once

#include "blocs/content/content_event.h"
#include "blocs/content/content_state.h"
#include "blocs/state_holder.h"

#include <QCoroTask>
#include <QObject>

class Registry;
class ContentRepository;
class PlayerRepository;
class StorageRepository;

// The one holder of the loaded catalogue. Each method raises its event and returns at once;
// handlers may overlap at their waits and build every emission from the state held then.
class ContentBloc : public QObject, public StateHolder<ContentState>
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
    void clearLocalContent();

signals:
    void stateChanged(const ContentState &state);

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

    void emitState(ContentProcessStatus status, ContentChanges changes = {});

    Registry &m_registry;
    ContentRepository &m_contents;
    PlayerRepository &m_player;
    StorageRepository &m_storage;
};
