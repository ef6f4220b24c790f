#pragma once

#include "models/content_model.h"
#include "models/process_status.h"
#include "models/series_model.h"
#include "repositories/content/details_reply.h"

#include <QJsonObject>
#include <QString>

#include <optional>

struct EpisodsChanges
{
    std::optional<SeasonList> seasons;
    std::optional<EpisodList> episods;
    std::optional<int> selectedSeasonIndex;
    std::optional<int> selectedEpisodIndex;
};

// What one publication changed: new season or episode lists, or the positions in `episods`
// of episodes whose watched mark or progress changed.
struct EpisodsNotice
{
    bool seasonsReplaced{false};
    bool episodsReplaced{false};
    QList<int> markedRows;
};

// The seasons and episodes of the one open series, with the selection.
struct EpisodsState
{
    EpisodsProcessStatus status{EpisodsProcessStatus::INIT};
    SeasonList seasons;
    EpisodList episods;
    int selectedSeasonIndex{0};
    int selectedEpisodIndex{-1};

    EpisodsState copyWith(EpisodsProcessStatus newStatus, EpisodsChanges changes = {}) const;

    // The indexes take no part: an index change is published only with a change of status.
    bool operator==(const EpisodsState &other) const;
    QString toString() const;
};

struct LoadEpisods
{
    ContentPtr content;
    DetailsReply details;
};

struct SelectEpisod
{
    bool isCategory{false};
    int index{0};
};

struct WatchedEpisod
{
    QString id; // series id "-" episode id
};

struct AddToContinueEpisods
{
    QString id; // series id ":" episode id
    double progress{0.0};
};

struct ClearEpisods
{};
