#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The one search's matching, run away from the interface thread over the shared records.
//
// Texts are compared folded: case-folded and without accents ("Édition" reads "edition"), one
// code unit for one, through a table made once. A title matches when it holds every typed word,
// in any order.
namespace CatalogueSearch {

// The text folded for comparison; marks that only carry an accent are dropped.
QString fold(QStringView text);
// Appends the folded text to `out` (cleared first), reusing its memory.
void foldInto(QStringView text, QString &out);
// The folded words of a typed text, cut where there is no letter or digit.
QStringList words(const QString &typed);

// The categories whose items are not shown: hidden ones, and those for adults while the PIN
// has not been entered.
struct Scope
{
    QSet<QString> channels;
    QSet<QString> movies;
    QSet<QString> series;
};

// Positions in the searched lists of every matching item, in list order.
struct Matches
{
    std::vector<int> channels;
    std::vector<int> movies;
    std::vector<int> series;
};

// The positions of `channels` whose title holds every word, outside the excluded categories,
// among `within` when given (a narrower search of a previous one's matches). Typed digits alone
// also find the channels with that number, first.
std::vector<int> matchChannels(const ChannelList &channels, const QStringList &words, const QString &typed,
                               const QSet<QString> &excluded, const std::vector<int> *within = nullptr);
std::vector<int> matchContents(const ContentList &contents, const QStringList &words, const QSet<QString> &excluded,
                               const std::vector<int> *within = nullptr);

// Whether a search of `words` only narrows one of `previous`: each earlier word is within the
// word at its place, and none was taken away. Its matches are then among the earlier ones.
bool narrows(const QStringList &words, const QStringList &previous);

} // namespace CatalogueSearch
