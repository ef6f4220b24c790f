#pragma once

#include "models/content_model.h"
#include "models/series_model.h"
#include "repositories/content/details_reply.h"

#include <QStringList>

// What the viewing history says about the episodes of a playlist.
struct EpisodHistory
{
    QStringList favorites;    // series id "-" episode id
    QStringList watched;      // series id "-" episode id
    QStringList continueList; // series id ":" episode id "-" fraction
};

struct BuiltEpisods
{
    SeasonList seasons;
    EpisodList episods;
};

// Builds the seasons and episodes of an Xtream Codes series from its details. Only seasons
// with episodes are listed, in the order of the details' "episodes" keys; the "seasons" array
// only lends names and covers. `seasonWord` names seasons the server does not describe.
// Throws when the details are not shaped as expected.
BuiltEpisods buildEpisods(const ContentModel &series, const DetailsReply &details,
                          const EpisodHistory &history, const QString &seasonWord);
