#pragma once

#include "models/channel_model.h"
#include "models/content_model.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The one search's matching, run away from the interface thread over the shared records.
//
// Texts are compared folded: case-folded and without accents ("Édition" reads "edition"), one
// code unit for one, through a table made once; each list's titles are folded once (FoldedTitles).
// A title matches when it holds every typed word, in any order.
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

// The titles of a list folded once, in one block of UTF-8, so that a search reads bytes instead
// of folding every title at every key. Made on the search's thread for the lists it is given.
class FoldedTitles
{
public:
    FoldedTitles() = default;
    static FoldedTitles of(const ChannelList &channels);
    static FoldedTitles of(const ContentList &contents);

    // The list it was made from (compared by its data, which the catalogue shares).
    const void *list() const { return m_list; }
    qsizetype size() const { return qsizetype(m_offsets.size()) - 1; }
    QByteArrayView title(qsizetype at) const
    {
        return QByteArrayView(m_text.constData() + m_offsets[size_t(at)], m_offsets[size_t(at) + 1] - m_offsets[size_t(at)]);
    }

private:
    template <typename List> static FoldedTitles make(const List &list);

    const void *m_list{nullptr};
    QByteArray m_text;
    std::vector<quint32> m_offsets{0};
};

// The positions of `channels` whose title (in `titles`, folded from this very list) holds every
// word, outside the excluded categories, in list order. Looked for among `within` when given (a
// narrower search of a previous one's matches), else in the whole list; of either, only the part
// [first, last) (last -1: to the end), so that two threads can share a list.
std::vector<int> matchChannels(const ChannelList &channels, const FoldedTitles &titles, const QStringList &words,
                               const QSet<QString> &excluded, const std::vector<int> *within = nullptr,
                               int first = 0, int last = -1);
std::vector<int> matchContents(const ContentList &contents, const FoldedTitles &titles, const QStringList &words,
                               const QSet<QString> &excluded, const std::vector<int> *within = nullptr,
                               int first = 0, int last = -1);
// The channels whose number is `typed` when it is digits alone (empty otherwise).
std::vector<int> channelsNumbered(const ChannelList &channels, const QString &typed, const QSet<QString> &excluded,
                                  const std::vector<int> *within = nullptr);

// Whether a search of `words` only narrows one of `previous`: each earlier word is within the
// word at its place, and none was taken away. Its matches are then among the earlier ones.
bool narrows(const QStringList &words, const QStringList &previous);

} // namespace CatalogueSearch
