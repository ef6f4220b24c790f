// List models at catalogue scale: 100k movies read from an Xtream reply and 400k channels read
// from an M3U playlist. Each model operation is printed beside a bare loop over the same
// records doing the same comparison into a std::vector<int> (or std::sort of the same keys).
// Prints figures and ratios; never fails on speed.
#include "bench_catalogue.h"
#include "blocs/content/category_counts.h"
#include "blocs/content/content_state.h"
#include "blocs/content/record_positions.h"
#include "lists/category_list_model.h"
#include "lists/channel_list_model.h"
#include "lists/content_list_model.h"
#include "repositories/content/m3u_parser.h"
#include "repositories/content/xtream_client.h"
#include "repositories/storage/storage_repository.h"
#include "support/test_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Every figure is the best of this many runs, so one slow round from the scheduler or a cold cache
// does not set the result.
constexpr int rounds = 5;

// Times each call of `run` on its own and keeps the smallest, in milliseconds; the start value of
// 1e18 is replaced by the first real round, and with `times` of 0 it is what comes back.
double bestOf(const std::function<void()> &run, int times = rounds)
{
    double best = 1e18;
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The ratio is the model time over the bare time, for example 12 ms against 4 ms prints 3.00x; a
// baseline of 0 ms gives no finite ratio.
void row(const char *what, double ours, double base)
{
    std::printf("  %-34s %9.2f ms   baseline %9.2f ms   ratio %5.2fx\n", what, ours, base, ours / base);
}

// Bytes the allocator has handed out, counting both chunks in the main heap (uordblks) and blocks
// it mapped separately (hblkhd), so large vectors that malloc serves by mmap are counted too.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Bare loops: the same records, the same test, into a vector of positions.
template <typename List, typename Test> std::vector<int> bareFilter(const List &list, Test test)
{
    // Records are held by pointer, so each is dereferenced before the test; the result is the
    // positions that pass, in list order, which is what a filtering model has to produce.
    std::vector<int> rows;
    for (int i = 0; i < list.size(); ++i) {
        if (test(*list.at(i)))
            rows.push_back(i);
    }
    return rows;
}

// Each key is made once per row before sorting, so costly keys such as a lowercased title are not
// rebuilt on every comparison; std::sort is not stable, so rows with equal keys may come out in
// any order. Example: rows {0,1,2} with keys "b","a","c" and std::less give {1,0,2}.
template <typename Key, typename MakeKey, typename Before>
std::vector<int> bareSort(const std::vector<int> &rows, MakeKey makeKey, Before before)
{
    std::vector<std::pair<Key, int>> keyed;
    keyed.reserve(rows.size());
    for (const int r : rows)
        keyed.emplace_back(makeKey(r), r);
    std::sort(keyed.begin(), keyed.end(),
              [&](const auto &a, const auto &b) { return before(a.first, b.first); });
    std::vector<int> out;
    out.reserve(keyed.size());
    for (const auto &k : keyed)
        out.push_back(k.second);
    return out;
}

void benchMovies(TestRegistry &registry)
{
    const QByteArray reply = makeVodReply(100000);
    auto parsed = XtreamClient::parseContents(reply, ContentsType::movie, {});
    ContentState state;
    // The records live in a ContentState because the model's follow() later reads them from the
    // state named in the notice.
    state.movies = parsed.items;
    const ContentList &movies = state.movies;
    std::printf("100k movies (%lld records)\n", qlonglong(movies.size()));

    ContentListModel model;
    // The middle record's category is used so that the filter picks a real subset rather than the
    // whole list or nothing.
    const QString category = movies.at(movies.size() / 2)->categoryId();
    const QString needle = QStringLiteral("123");

    row("build \"all\"", bestOf([&] { model.setContents(ContentsType::movie, movies); }),
        bestOf([&] { bareFilter(movies, [](const ContentModel &) { return true; }); }));
    // Each timed round first goes back to "all" and then to the category, so every round makes the
    // same change; both calls fall inside the timing.
    row("switch category", bestOf([&] {
            model.setCategoryId(QStringLiteral("all"));
            model.setCategoryId(category);
        }),
        bestOf(
            [&] { bareFilter(movies, [&](const ContentModel &m) { return m.categoryId() == category; }); }));
    model.setCategoryId(QStringLiteral("all"));
    row("3-letter search in \"all\"", bestOf([&] {
            model.setSearchText(QString());
            model.setSearchText(needle);
        }),
        bestOf([&] {
            bareFilter(movies, [&](const ContentModel &m) {
                return QStringView(m.title()).contains(needle, Qt::CaseInsensitive);
            });
        }));
    model.setSearchText(QString());
    // Positions 0..n-1 in list order, the rows an unsorted "all" view would show, as input for the
    // bare sorts.
    std::vector<int> all(size_t(movies.size()));
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    row("sort A-Z", bestOf([&] {
            model.setOrder(ContentListModel::DefaultOrder);
            model.setOrder(ContentListModel::TitleAscending);
        }),
        bestOf([&] {
            bareSort<QString>(
                all, [&](int p) { return movies.at(p)->title().toLower(); }, std::less<>());
        }));
    row("sort by rating", bestOf([&] {
            model.setOrder(ContentListModel::DefaultOrder);
            model.setOrder(ContentListModel::RatingOrder);
        }),
        bestOf([&] {
            // Ratings are text in the record and are parsed to double here; std::greater puts the
            // highest rating first.
            bareSort<double>(
                all, [&](int p) { return movies.at(p)->rating().toDouble(); }, std::greater<>());
        }));

    // One like, as the content holder delivers it: find the record by id, then one row update.
    model.setOrder(ContentListModel::TitleAscending);
    RecordPositions<ContentList> positions;
    const QString id = movies.at(movies.size() - 7)->id();
    // This first lookup stays outside the timed lambda, so the like figure below never includes
    // building the positions.
    positions.find(movies, id); // built once per list
    int changed = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    // 50 rounds, each flipping the liked flag, so the record alternates between liked and not
    // liked; `changed` adds up the dataChanged signals over all rounds, so one row update per
    // round prints 50.
    const double like = bestOf(
        [&] {
            ContentNotice notice;
            notice.markedType = ContentsType::movie;
            notice.markedRows = {positions.find(movies, id)};
            movies.at(notice.markedRows.first())->liked = !movies.at(notice.markedRows.first())->liked;
            model.follow(state, notice);
        },
        50);
    std::printf("  %-34s %9.4f ms   (%d row updates; target <= 0.1 ms)\n", "one like -> row update", like,
                changed);
    Q_UNUSED(registry);
}

void benchChannels(TestRegistry &registry)
{
    ContentState state;
    {
        // The playlist text and the parsed catalogue go out of scope here, so only the copies in
        // `state` stay alive for the memory figure below.
        const QByteArray text = makeChannelPlaylist(400000);
        M3uCatalogue catalogue = parseM3uText(text, {});
        state.channels = catalogue.channels;
        state.channelCategories = catalogue.channelCategories;
    }
    const ChannelList &channels = state.channels;
    std::printf("400k channels (%lld records, %lld categories)\n", qlonglong(channels.size()),
                qlonglong(state.channelCategories.size()));

    // The heap is read before the model is even allocated, so the growth counts the model object
    // as well as its row index.
    const size_t heapBefore = heapInUse();
    auto *model = new ChannelListModel;
    // Only one round, because only the very first build is measured here; later builds are timed
    // on the next row.
    const double firstBuild = bestOf([&] { model->setChannels(channels); }, 1);
    const size_t heapAfter = heapInUse();
    row("build \"all\", first time", firstBuild,
        bestOf([&] { bareFilter(channels, [](const ChannelModel &) { return true; }); }, 1));
    row("build \"all\" again", bestOf([&] { model->setChannels(channels); }),
        bestOf([&] { bareFilter(channels, [](const ChannelModel &) { return true; }); }));
    // Growth spread over all channels, for example 3.2 MB over 400000 channels is 8 bytes per row,
    // 4 beyond a 4-byte index per row.
    const double perRow = double(heapAfter - heapBefore) / double(channels.size());
    std::printf("  %-34s %9.1f bytes per row, %.1f beyond the 4-byte index vector (target <= 8)\n",
                "memory the model adds", perRow, perRow - 4);

    const QString category = channels.at(channels.size() / 2)->categoryId();
    const QString needle = QStringLiteral("sp3");
    row("switch category", bestOf([&] {
            model->setCategoryId(QStringLiteral("all"));
            model->setCategoryId(category);
        }),
        bestOf([&] {
            bareFilter(channels, [&](const ChannelModel &c) { return c.categoryId() == category; });
        }));
    model->setCategoryId(QStringLiteral("all"));
    row("3-letter search in \"all\"", bestOf([&] {
            model->setSearchText(QString());
            model->setSearchText(needle);
        }),
        bestOf([&] {
            bareFilter(channels, [&](const ChannelModel &c) {
                return QStringView(c.title()).contains(needle, Qt::CaseInsensitive);
            });
        }));
    model->setSearchText(QString());

    RecordPositions<ChannelList> positions;
    // An id near the end makes the bare scan walk almost the whole list, which is close to its
    // worst case.
    const QString id = channels.at(channels.size() - 11)->id();
    row("find by id: first lookup (builds)",
        bestOf(
            [&] {
                // Clearing the positions before the lookup forces a rebuild, so this row times
                // building the positions plus one find.
                positions.reset();
                positions.find(channels, id);
            },
            1),
        bestOf([&] { bareFilter(channels, [&](const ChannelModel &c) { return c.id() == id; }); }, 1));
    int changed = 0;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    const double like = bestOf(
        [&] {
            ContentNotice notice;
            notice.markedType = ContentsType::channel;
            // Unlike the movie case the liked flag is not changed, so only the cost of locating
            // the row and sending its update is timed.
            notice.markedRows = {positions.find(channels, id)};
            model->follow(state, notice);
        },
        50);
    std::printf("  %-34s %9.4f ms   (%d row updates; target <= 0.1 ms)\n", "one like -> row update", like,
                changed);

    CategoryCounts counts(registry.get<StorageRepository>());
    ContentNotice loaded;
    loaded.replaced = ContentNotice::Channels | ContentNotice::ChannelCategories;
    // This first follow, outside the timing, loads the counts once; each timed round then follows
    // the same notice again and reads the count for "all".
    counts.follow(state, loaded);
    row("category counts (first read)", bestOf([&] {
            counts.follow(state, loaded);
            counts.count(QStringLiteral("all"), ContentsType::channel);
        }),
        bestOf([&] {
            // Baseline: one pass that counts channels per category id in a hash.
            QHash<QString, int> byCategory;
            for (const ChannelPtr &c : channels)
                ++byCategory[c->categoryId()];
        }));
    delete model;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestRegistry registry;
    registry.openBoxes(QStringLiteral("bench"));
    benchMovies(registry);
    benchChannels(registry);
    return 0;
}
