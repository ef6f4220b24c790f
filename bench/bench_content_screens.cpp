// The movie browser and the detail screen in the real interface (offscreen, software scene
// graph) against the provider with a 100k catalogue. Each screen operation is timed to the
// first frame after it, beside the same list operation on a bare ContentListModel (the model
// figure), so the difference is what the screen adds. Then the 100k "all" grid is scrolled
// from top to bottom one step per frame: the 99th-percentile frame time and the memory are
// printed. Never fails on speed.
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "blocs/content/content_bloc.h"
#include "lists/content_list_model.h"
#include "repositories/playlist/playlist_repository.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// The catalogue size; the first argument replaces it.
int catalogueSize = 100000;
// About how many frames the scroll from top to bottom takes; the second argument replaces it.
int scrollFrames = 1500;

// Resident and peak resident memory of the process, in MiB.
std::pair<double, double> memoryMiB()
{
    QFile status(u"/proc/self/status"_s);
    double rss = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
            else if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return {rss, peak};
}

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The best of three runs of `run` on the bare model, each after an untimed `setup`.
double bareModel(const std::function<void()> &setup, const std::function<void()> &run)
{
    double best = 1e18;
    for (int i = 0; i < 3; ++i) {
        setup();
        QElapsedTimer timer;
        timer.start();
        run();
        best = std::min(best, msSince(timer));
    }
    return best;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The time the change itself took (the model and everything its signals ran) is printed
// beside the whole: the rest went to laying out and drawing the frame.
double lastChange = 0;
QElapsedTimer changeClock;
// QEV_BENCH_TRACE set: the parts of each change go to stderr.
const bool tracing = qEnvironmentVariableIsSet("QEV_BENCH_TRACE");

void row(const char *what, double screen, double model)
{
    // Ends the lines of Qt's frame timing (QT_LOGGING_RULES=qt.scenegraph.time.*) of this
    // operation.
    std::fprintf(stderr, "== the frames above: %s\n", what);
    std::printf(
        "  %-30s %9.2f ms to the frame (change %7.2f)   model %8.2f ms   beyond the model %8.2f ms %s\n",
        what, screen, lastChange, model, screen - model, screen - model <= 16.0 ? "" : "(over one frame)");
}

} // namespace

class Bench
{
public:
    int run();

private:
    // Runs `change`, then waits for the window's next frame; the milliseconds in between.
    double toNextFrame(const std::function<void()> &change, const std::function<bool()> &ready = {});
    // A repaint with nothing changed, a number of times: what a frame of the scene costs the
    // software renderer on this machine, the floor under every figure here.
    void baselineFrames(const char *scene);
    // The best of three runs of `change` to the next frame, each after an untimed `setup` and
    // its frame: the same statistic as the model figure beside it.
    double screenBest(const std::function<void()> &setup, const std::function<void()> &change);
    QObject *browser() const
    {
        QQuickItem *screen = m_app.find(u"movieScreen"_s);
        return screen ? screen->findChild<QObject *>(u"contentState"_s) : nullptr;
    }

    AppDriver m_app;
    int m_frames{0};
};

double Bench::toNextFrame(const std::function<void()> &change, const std::function<bool()> &ready)
{
    QElapsedTimer timer;
    timer.start();
    changeClock.start();
    change();
    lastChange = msSince(timer);
    if (tracing)
        std::fprintf(stderr, "   change done at %.2f ms\n", lastChange);
    if (ready)
        (void)QTest::qWaitFor(ready, 60000);
    const int before = m_frames;
    m_app.window()->update();
    (void)QTest::qWaitFor([&] { return m_frames > before; }, 60000);
    return msSince(timer);
}

void Bench::baselineFrames(const char *scene)
{
    std::vector<double> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(toNextFrame([] {}));
    std::printf("  baseline: a repaint of the %s, median %.2f ms, p99 %.2f ms\n", scene,
                percentile(frames, 0.5), percentile(frames, 0.99));
}

double Bench::screenBest(const std::function<void()> &setup, const std::function<void()> &change)
{
    double best = 1e18;
    double bestChange = 0;
    for (int i = 0; i < 3; ++i) {
        toNextFrame(setup);
        QTest::qWait(200); // lets delayed reactions (the scroll to the top) happen outside the timing
        const double took = toNextFrame(change);
        if (took < best) {
            best = took;
            bestChange = lastChange;
        }
    }
    lastChange = bestChange;
    return best;
}

int Bench::run()
{
    std::printf("content screens, provider catalogue of %d movies and series\n", catalogueSize);
    // A 100k reply takes the provider longer than the usual request time limit to start.
    if (!m_app.start({u"--catalogue-size"_s, QString::number(catalogueSize)},
                     [](Settings &settings) { settings.requestTimeoutSeconds = 0; })) {
        std::printf("cannot start: %s\n", qPrintable(m_app.errorString()));
        return 1;
    }
    QQuickWindow *window = m_app.window();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++m_frames; });
    ContentBloc &contents = m_app.get<ContentBloc>();
    QElapsedTimer started;
    started.start();
    const bool home = QTest::qWaitFor([&] { return m_app.find(u"homeScreen"_s) != nullptr; }, 120000);
    std::printf("  home screen %s after %.1f s\n", home ? "shown" : "missing", started.nsecsElapsed() / 1e9);
    (void)QTest::qWaitFor(
        [&] {
            return contents.state().status != ContentProcessStatus::LOADING &&
                   contents.state().movies.size() >= catalogueSize;
        },
        480000);
    std::printf("  catalogue: %lld movies, %lld series after %.1f s\n",
                qlonglong(contents.state().movies.size()), qlonglong(contents.state().series.size()),
                started.nsecsElapsed() / 1e9);
    if (contents.state().movies.isEmpty()) {
        std::printf("  no catalogue: status %s, playlist %s\n", qPrintable(toString(contents.state().status)),
                    m_app.get<PlaylistRepository>().isM3u() ? "M3U" : "Xtream Codes");
        return 1;
    }
    QTest::qWait(500);

    baselineFrames("home screen");

    // The model figures: a bare list model over the same movies, each operation alone.
    ContentListModel model;
    const double modelOpen =
        bareModel([&] { model.setContents(ContentsType::movie, {}); },
                  [&] { model.setContents(ContentsType::movie, contents.state().movies); });
    const double modelSearch =
        bareModel([&] { model.setSearchText(QString()); }, [&] { model.setSearchText(u"the"_s); });
    model.setSearchText(QString());

    const double open = toNextFrame([&] { m_app.shell().open(QmlAppShell::Movies); },
                                    [&] { return m_app.find(u"contentTile0"_s) != nullptr; });
    QTest::qWait(1000);
    row("open Movies (first tiles)", open, modelOpen);
    baselineFrames("movie browser");

    // Everything in the grid drawn again without a change of the list: the drawing part of
    // every list operation below.
    {
        auto *grid = qobject_cast<QQuickItem *>(m_app.find(u"contentGrid"_s));
        std::vector<double> frames;
        for (int i = 0; i < 20 && grid; ++i)
            frames.push_back(toNextFrame([&] { grid->setProperty("contentY", (i % 2) ? 0.0 : 1.0); }));
        std::printf("  baseline: the grid drawn again (moved by a pixel), median %.2f ms, p99 %.2f ms\n",
                    percentile(frames, 0.5), percentile(frames, 0.99));
    }

    QObject *state = browser();
    // Where a change's time goes: from its start to the list's reset notice (the rows made
    // again), to the end of that notice's handlers (the view's own, connected first,
    // included), and the rest.
    double aboutAt = 0, resetAt = 0;
    if (tracing) {
        auto *list = state->property("contents").value<QAbstractItemModel *>();
        QObject::connect(list, &QAbstractItemModel::modelAboutToBeReset, list,
                         [&] { aboutAt = changeClock.nsecsElapsed() / 1e6; });
        QObject::connect(list, &QAbstractItemModel::modelReset, list, [&] {
            resetAt = changeClock.nsecsElapsed() / 1e6;
            std::fprintf(stderr, "   reset notice at %.2f ms, handled at %.2f ms\n", aboutAt, resetAt);
        });
    }
    const double search = screenBest([&] { state->setProperty("searchText", QString()); },
                                     [&] { state->setProperty("searchText", u"the"_s); });
    row("search \"the\"", search, modelSearch);
    toNextFrame([&] { state->setProperty("searchText", QString()); });

    static const char *orders[] = {"order default", "order by added", "order A-Z", "order Z-A",
                                   "order by rating"};
    const auto chooseOrder = [state](int order) {
        QMetaObject::invokeMethod(state, "chooseOrder", Q_ARG(int, order));
    };
    for (int order : {1, 2, 3, 4, 0}) {
        const int from = order == 0 ? 1 : 0;
        const double modelOrder = bareModel([&] { model.setOrder(from); }, [&] { model.setOrder(order); });
        const double screen = screenBest([&] { chooseOrder(from); }, [&] { chooseOrder(order); });
        row(orders[order], screen, modelOrder);
    }

    // A category of an eighth of the items, and back to all of them.
    auto *categories = state->property("categories").value<QObject *>();
    int actionRow = -1;
    QMetaObject::invokeMethod(categories, "rowOfId", Q_RETURN_ARG(int, actionRow), Q_ARG(QString, u"101"_s));
    if (actionRow > 0) {
        const auto select = [state](int row) {
            QMetaObject::invokeMethod(state, "selectCategory", Q_ARG(int, row));
        };
        const double modelCategory =
            bareModel([&] { model.setCategoryId(u"all"_s); }, [&] { model.setCategoryId(u"101"_s); });
        const double screen = screenBest([&] { select(0); }, [&] { select(actionRow); });
        row("category \"Action\"", screen, modelCategory);
        const double modelAll =
            bareModel([&] { model.setCategoryId(u"101"_s); }, [&] { model.setCategoryId(u"all"_s); });
        const double back = screenBest([&] { select(actionRow); }, [&] { select(0); });
        row("category \"all\"", back, modelAll);
        QTest::qWait(300);
    }

    const double detail = toNextFrame([&] { QMetaObject::invokeMethod(state, "openItem", Q_ARG(int, 0)); },
                                      [&] {
                                          QQuickItem *loading = m_app.find(u"detailLoading"_s, true);
                                          QQuickItem *screen = m_app.find(u"contentDetailScreen"_s);
                                          return screen && loading && !loading->isVisible();
                                      });
    row("open a detail (with details)", detail, 0.0);
    m_app.shell().pop();
    (void)QTest::qWaitFor([&] { return !m_app.shell().isOpen(QmlAppShell::Detail); }, 10000);
    QTest::qWait(1000);

    // Scroll the whole "all" grid, one step per frame.
    auto *grid = qobject_cast<QQuickItem *>(m_app.find(u"contentGrid"_s));
    if (!grid) {
        std::printf("no grid\n");
        return 1;
    }
    const auto [rssBefore, peakBefore] = memoryMiB();
    double rssTop = rssBefore;
    // At least a page per frame, so every frame builds a whole new set of tiles; on a list
    // too long to page through in a few minutes, longer steps that cross it in about
    // `scrollFrames` frames (each frame does the same work as a one-page step).
    const double step = std::max(
        grid->height(), (grid->property("contentHeight").toDouble() - grid->height()) / scrollFrames);
    std::printf("  scrolling %.0f pixels per frame (the grid is %.0f high)\n", step, grid->height());
    std::vector<double> frames;
    QElapsedTimer whole;
    whole.start();
    double y = 0;
    double end = grid->property("contentHeight").toDouble() - grid->height();
    while (y < end) {
        y = std::min(end, y + step);
        frames.push_back(toNextFrame([&] { grid->setProperty("contentY", y); }));
        if (frames.size() % 20 == 0)
            rssTop = std::max(rssTop, memoryMiB().first);
        if (frames.size() % 250 == 0)
            std::printf("    %zu frames, at %.0f of %.0f, so far median %.2f ms, p99 %.2f ms\n",
                        frames.size(), y, end, percentile(frames, 0.5), percentile(frames, 0.99));
        end = grid->property("contentHeight").toDouble() - grid->height();
    }
    const auto [rssAfter, peakAfter] = memoryMiB();
    rssTop = std::max(rssTop, rssAfter);
    const double wholeSeconds = whole.nsecsElapsed() / 1e9;
    std::printf("  scroll: %zu frames in %.1f s, median %.2f ms, p99 %.2f ms (target 33), worst %.2f ms\n",
                frames.size(), wholeSeconds, percentile(frames, 0.5), percentile(frames, 0.99),
                percentile(frames, 1.0));
    std::printf("  memory: resident %.0f MiB before the scroll, highest %.0f MiB during it (growth %.0f MiB, "
                "target 150), %.0f MiB after; process peak %.0f MiB (%.0f before)\n",
                rssBefore, rssTop, rssTop - rssBefore, rssAfter, peakAfter, peakBefore);
    baselineFrames("movie browser after the scroll");
    m_app.stop();
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        catalogueSize = QByteArray(argv[1]).toInt();
    if (argc > 2 && QByteArray(argv[2]).toInt() > 0)
        scrollFrames = QByteArray(argv[2]).toInt();
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QEV_BUILD_DIR"))
        qputenv("QEV_BUILD_DIR", QFileInfo(QCoreApplication::applicationDirPath()).path().toUtf8());
    Bench bench;
    return bench.run();
}
