#pragma once

#include "shared/utils/contents_type.h"

#include <QList>
#include <QString>

// What a category row needs to know of one catalogue item to count it.
struct CountedItem
{
    QString id;
    QString categoryId;
    bool watched{false};
    bool liked{false};
    double progress{0};
    bool tvArchived{false};
};

// The three item lists of the content state that categories are counted in.
struct CountedCatalogue
{
    QList<CountedItem> movies;
    QList<CountedItem> series;
    QList<CountedItem> channels;
};

// The number a category row shows: the items of the kind's list in the category (or in the
// pseudo-categories "all", "recent", "favorites", "continue-watching"), only those with an
// archive when `catchUp` is set. `continueEpisods` is the playlist's "continue-watch-episods".
int countCategoryItems(const QString &categoryId, ContentsType kind, bool catchUp,
                       const CountedCatalogue &catalogue, const QString &continueEpisods);
