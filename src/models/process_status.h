#pragma once

#include <QString>

// What the content state's last change was.
enum class ContentProcessStatus {
    INIT,
    LOADING,
    LOADED,
    SELECTED_CATEGORY,
    SELECTED_CONTENT,
    SELECT_PROGRAM,
    SELECTED_PROGRAM,
    UPDATE_PROGRAMS,
    UPDATED_PROGRAMS,
    SEARCH,
    SEARCHED,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
    CLEAR,
    CLEARED,
};

// What the episode state's last change was.
enum class EpisodsProcessStatus {
    INIT,
    LOADING,
    LOADED,
    FAILED,
    SELECTED_EPISOD,
    SELECTED_SEASON,
    SEARCH,
    LIKE,
    LIKED,
    WATCH,
    WATCHED,
};

// "ContentProcessStatus.LOADED" and so on.
QString toString(ContentProcessStatus status);
QString toString(EpisodsProcessStatus status);
