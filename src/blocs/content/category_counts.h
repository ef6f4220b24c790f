#pragma once

#include "blocs/content/content_state.h"
#include "blocs/episods/episods_state.h"
#include "shared/utils/contents_type.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <vector>

class Registry;
class ContentBloc;
class EpisodsBloc;
class StorageRepository;

// The number of items a category row shows, kept from the content state without copying it.
// A kind's counts are made on the first read after its list was replaced; a changed mark
// moves only the pseudo-categories' numbers.
//
// Counted per category: "all" every item, "recent" the watched ones, "favorites" the liked
// ones, "continue-watching" the movies with progress or the series with a stored episode
// position ("continue-watch-episods"), any other id the items of that category; with the
// catch-up flag only channels with an archive count. Items of the categories a list leaves out
// (the adult ones while the parental lock is closed) are not counted in the pseudo-categories.
class CategoryCounts : public QObject
{
    Q_OBJECT
public:
    // Follows the registry's content and episode holders.
    explicit CategoryCounts(Registry &registry, QObject *parent = nullptr);
    // Follows nothing by itself: the owner passes every publication to follow().
    explicit CategoryCounts(StorageRepository &storage, QObject *parent = nullptr);

    // `leftOut`: categories whose items the list leaves out of "all", "recent", "favorites" and
    // "continue-watching"; a left-out category's own count stays.
    int count(const QString &categoryId, ContentsType kind, bool catchUp = false,
              const QSet<QString> &leftOut = {});
    // The archived channels whose own category is `categoryId`; 0 for the pseudo-categories,
    // which no channel names as its category.
    int archivedChannelsOf(const QString &categoryId);

    // The series ids of the stored episode positions ("continue-watch-episods": entries
    // "seriesId:episodeId-fraction" joined by ",").
    static QSet<QString> continuedSeriesIds(const QString &stored);

    // A publication of the content state: the lists it names as new are counted again at the
    // next read; changed marks move the pseudo-categories' numbers.
    void follow(const ContentState &state, const ContentNotice &notice);
    // A publication of the episode state: a stored episode position may add a series to
    // "continue-watching".
    void followEpisods(const EpisodsState &state, const EpisodsNotice &notice);

signals:
    // Any count of this kind may differ from the last read.
    void countsChanged(ContentsType kind);

private:
    enum Mark : quint8 { Liked = 1, Watched = 2, Progressed = 4, Archived = 8 };

    // Items, and items per mark bit, of the whole list or of one category; each also among the
    // archived ones.
    struct Share
    {
        int items{0};
        int archived{0};
        std::array<int, 3> marked{};
        std::array<int, 3> archivedMarked{};
    };

    struct Tally
    {
        bool built{false};
        Share whole;
        QHash<QString, Share> byCategory;
        std::vector<quint8> marks; // per position in the list, as last counted
    };

    Tally &tallyOf(ContentsType kind);
    void build(ContentsType kind, Tally &tally);
    static void addMarks(Share &share, quint8 marks, int sign);
    // The series in "continue-watching", all of them or those of one category.
    int continuedSeries(const QString &categoryId = {});

    StorageRepository &m_storage;
    // The state's lists, shared with it.
    ContentList m_movieList;
    ContentList m_seriesList;
    ChannelList m_channelList;
    Tally m_movies;
    Tally m_series;
    Tally m_channels;
    int m_continuedSeries{-1}; // -1: to be counted
    QHash<QString, int> m_continuedByCategory;
};
