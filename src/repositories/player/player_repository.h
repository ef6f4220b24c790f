#pragma once

#include "shared/utils/contents_type.h"

#include <QCoroTask>
#include <QString>

class Registry;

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

private:
    Registry &m_registry;
};
