// The TV guide grid in the real interface (offscreen, software scene graph) on a 400k-channel M3U
// playlist with a 100 MB guide (1 000 channels × 7 days of half-hour programmes, the generator of
// bench_xmltv) stored for it. Each step is timed to the first frame after it, as the interface
// thread's processor time (p50/p99 over its repeats) beside the wall time: opening the grid from
// Live TV on a group, opening it over the whole list, a page down, a move of one hour, a day
// forward, and 10 000 channels scrolled a row at a time. Then the memory the grid added, and the
// provider's Xtream guide downloaded and stored beside the download and inflate+scan of the same
// bytes. A frame with no change is the baseline. Targets: open ≤ 300 ms; each step ≤ 16 ms at p99;
// ≤ 50 MB added. Never fails on speed.
//   bench_guide_grid [channels]
#include "app/app_bootstrap.h"
#include "app_driver.h"
#include "bench_catalogue.h"
#include "bench_guide.h"
#include "blocs/content/content_bloc.h"
#include "guide/guide_grid_state.h"
#include "live/channels_screen_state.h"
#include "repositories/content/content_repository.h"
#include "shared/net/http_client.h"

#include <QCoroTask>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace Qt::StringLiterals;
using namespace BenchGuide;

namespace {

int channelCount = 400000;
constexpr int guideChannels = 1000;
constexpr int guideDays = 7;

// The group of channel i in makeChannelPlaylist.
QByteArray groupOf(int i)
{
    static const char *countries[] = {"UK", "US", "FR", "DE", "ES", "IT", "PT", "NL", "PL", "TR"};
    static const char *genres[] = {"News", "Sport", "Movies", "Kids", "Music", "Docs", "Series", "Local"};
    return QByteArray(countries[i % 10]) + " | " + genres[(i / 10) % 8] + " " + QByteArray::number(i % 400 / 80);
}

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(share * double(values.size()))));
}

struct Step
{
    double cpuMs{0};
    double wallMs{0};
};

} // namespace

class Bench
{
public:
    int run();

private:
    // Runs `change`, waits for `ready`, then for the window's next frame.
    Step toNextFrame(const std::function<void()> &change, const std::function<bool()> &ready = {});
    void report(const char *what, const QList<Step> &steps, double target);

    ProviderProcess m_streams;
    AppDriver m_app;
    int m_frames{0};
};

Step Bench::toNextFrame(const std::function<void()> &change, const std::function<bool()> &ready)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuMs();
    change();
    if (ready)
        (void)QTest::qWaitFor(ready, 60000);
    const int before = m_frames;
    m_app.window()->update();
    (void)QTest::qWaitFor([&] { return m_frames > before; }, 60000);
    return Step{cpuMs() - cpu, double(timer.nsecsElapsed()) / 1e6};
}

void Bench::report(const char *what, const QList<Step> &steps, double target)
{
    QList<double> cpu;
    QList<double> wall;
    for (const Step &step : steps) {
        cpu << step.cpuMs;
        wall << step.wallMs;
    }
    const double p99 = percentile(cpu, 0.99);
    std::printf("  %-40s interface thread p50 %7.2f ms  p99 %7.2f ms   wall p50 %7.2f ms  p99 %7.2f ms  (%lld) %s\n",
                what, percentile(cpu, 0.5), p99, percentile(wall, 0.5), percentile(wall, 0.99),
                qlonglong(steps.size()), p99 <= target ? "" : "(over target)");
}

int Bench::run()
{
    std::printf("guide grid, M3U playlist of %d channels\n", channelCount);
    // The channels stream from a second local provider, so the live preview plays.
    if (!m_streams.start()) {
        std::printf("cannot start the stream provider: %s\n", qPrintable(m_streams.errorString()));
        return 1;
    }
    QTemporaryDir folder;
    const QString playlist = folder.filePath(u"channels.m3u"_s);
    {
        PlaylistTargets targets;
        targets.streamBase = (m_streams.baseUrl() + u"/live/demo/demo/"_s).toUtf8();
        targets.logoBase = (m_streams.baseUrl() + u"/images/logo/"_s).toUtf8();
        targets.ids = 40;
        QFile file(playlist);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeChannelPlaylist(channelCount, targets)) < 0) {
            std::printf("cannot write %s\n", qPrintable(playlist));
            return 1;
        }
    }
    // The guide covers the channels of the first group (those Live TV shows first).
    QList<QByteArray> ids;
    const QByteArray group = groupOf(0);
    for (int i = 0; i < channelCount && ids.size() < guideChannels; ++i) {
        if (groupOf(i) == group)
            ids << "ch" + QByteArray::number(i);
    }
    const QString guidePath = folder.filePath(u"guide.xml.gz"_s);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 xmlSize = writeGuide(guidePath, ids, guideDays, (now - 3 * 86400) / 1800 * 1800);
    std::printf("  guide: %lld channels, %lld programmes, %.1f MB XML, %.1f MB gzip\n", qlonglong(ids.size()),
                qlonglong(ids.size()) * guideDays * programmesPerDay, xmlSize / 1e6,
                QFileInfo(guidePath).size() / 1e6);

    if (!m_app.start({u"--m3u-file"_s, playlist},
                     [](Settings &settings) { settings.requestTimeoutSeconds = 0; })) {
        std::printf("cannot start: %s\n", qPrintable(m_app.errorString()));
        return 1;
    }
    QQuickWindow *window = m_app.window();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++m_frames; });
    ContentBloc &contents = m_app.get<ContentBloc>();
    (void)QTest::qWaitFor(
        [&] {
            return m_app.find(u"homeScreen"_s) && contents.state().status != ContentProcessStatus::LOADING &&
                   contents.state().channels.size() >= channelCount;
        },
        480000);
    if (contents.state().channels.size() < channelCount) {
        std::printf("  the playlist did not load\n");
        return 1;
    }

    // The guide stored under the playlist, as its download would.
    ContentRepository &repository = m_app.get<ContentRepository>();
    {
        QElapsedTimer stored;
        stored.start();
        Xmltv::Store store(repository.guidePath());
        QFile file(guidePath);
        file.open(QIODevice::ReadOnly);
        if (!store.replace(repository.currentGuideKey(), [&file] { return file.read(1 << 20); })) {
            std::printf("  the guide could not be stored: %s\n", qPrintable(store.errorString()));
            return 1;
        }
        std::printf("  guide stored in %.1f s\n", stored.nsecsElapsed() / 1e9);
    }

    // Live TV on the first group.
    m_app.click(m_app.find(u"homeButton0"_s));
    QQuickItem *screen = m_app.waitFor(u"channelsScreen"_s);
    auto *live = screen ? screen->findChild<ChannelsScreenState *>(u"channelsState"_s) : nullptr;
    if (!live) {
        std::printf("  no live screen\n");
        return 1;
    }
    const int groupRow = live->categories()->rowOfId(QString::fromUtf8(group));
    live->selectCategory(groupRow);
    (void)QTest::qWaitFor([&] { return live->hasChannel() && live->channels()->rowCount() > 0; }, 30000);
    (void)QTest::qWait(1000);
    auto *grid = m_app.find(u"guideGrid"_s, true);
    auto *guide = grid ? grid->findChild<GuideGridState *>(u"guideState"_s) : nullptr;
    if (!guide) {
        std::printf("  no guide grid\n");
        return 1;
    }
    const auto drawn = [this] { return m_app.find(u"guideBlock"_s) != nullptr; };

    // The baseline: a frame of the live screen when nothing changed.
    QList<Step> idle;
    for (int i = 0; i < 20; ++i)
        idle << toNextFrame([] {});
    report("a frame with no change (baseline)", idle, 16);

    const qint64 rssBefore = statusKb("VmRSS");
    QList<Step> opens;
    for (int i = 0; i < 5; ++i) {
        opens << toNextFrame([&] { m_app.pressKey(Qt::Key_G); }, [&] { return guide->isOpen() && drawn(); });
        toNextFrame([&] { m_app.pressKey(Qt::Key_Escape); }, [&] { return !guide->isOpen(); });
    }
    report("open from Live TV (a group of 1000)", opens, 300);
    // Over the whole list: every channel a row.
    ChannelListModel all;
    all.setChannels(contents.state().channels);
    all.setCategoryId(QString());
    QList<Step> wholeOpens;
    for (int i = 0; i < 5; ++i) {
        wholeOpens << toNextFrame([&] { guide->open(&all, all.idAt(0)); }, [&] { return guide->isOpen() && drawn(); });
        if (i + 1 < 5)
            toNextFrame([&] { guide->close(); });
    }
    report("open over all channels", wholeOpens, 300);
    grid->forceActiveFocus();

    QList<Step> pages;
    for (int i = 0; i < 60; ++i)
        pages << toNextFrame([&] { m_app.pressKey(i < 30 ? Qt::Key_PageDown : Qt::Key_PageUp); });
    report("page down / up", pages, 16);
    QList<Step> hours;
    for (int i = 0; i < 60; ++i)
        hours << toNextFrame([&] { guide->scrollTime(i % 4 < 2 ? 2 : -2); });
    report("an hour later / earlier", hours, 16);
    QList<Step> days;
    for (int i = 0; i < 12; ++i)
        days << toNextFrame([&] { m_app.pressKey(i < 3 || (i >= 6 && i < 9) ? Qt::Key_Right : Qt::Key_Left,
                                                 Qt::ControlModifier); });
    report("a day forward / back", days, 16);
    QList<Step> rows;
    for (int i = 0; i < 10000; ++i)
        rows << toNextFrame([&] { m_app.pressKey(Qt::Key_Down); });
    report("10 000 channels, a row at a time", rows, 16);
    std::printf("  focus at row %d of %d\n", guide->focusRow(), guide->rows()->rowCount());
    const qint64 rssAfter = statusKb("VmRSS");
    std::printf("  memory the grid added: %.1f MB (target 50 MB)\n", (rssAfter - rssBefore) / 1024.0);
    guide->close();

    // The provider's Xtream guide: download and store, beside download + inflate + scan.
    const QString address = m_app.provider().baseUrl() + u"/xmltv.php?username=demo&password=demo"_s;
    double storeMs = 1e18;
    double baseMs = 1e18;
    qint64 size = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(repository.refreshGuide(u"bench-account-%1"_s.arg(i), {address}, false));
        storeMs = std::min(storeMs, timer.nsecsElapsed() / 1e6);

        timer.restart();
        HttpClient http;
        const HttpResult reply = QCoro::waitFor(http.get(QUrl(address), HttpClient::Reply::list));
        size = reply.body.size();
        qint64 marks = 0;
        const auto scan = [&marks](const char *p, const char *end) {
            while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)))))
                ++marks, ++p;
        };
        if (reply.body.startsWith("\x1f\x8b")) {
            z_stream zip{};
            inflateInit2(&zip, 16 + MAX_WBITS);
            std::vector<char> out(64 * 1024);
            zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(reply.body.constData()));
            zip.avail_in = uInt(reply.body.size());
            int status = Z_OK;
            while (status == Z_OK) {
                zip.next_out = reinterpret_cast<Bytef *>(out.data());
                zip.avail_out = uInt(out.size());
                status = inflate(&zip, Z_NO_FLUSH);
                scan(out.data(), out.data() + (out.size() - zip.avail_out));
            }
            inflateEnd(&zip);
        } else {
            scan(reply.body.constData(), reply.body.constData() + reply.body.size());
        }
        baseMs = std::min(baseMs, timer.nsecsElapsed() / 1e6);
    }
    std::printf("  Xtream guide (%.1f kB): download + store %.1f ms   download + inflate + scan %.1f ms   "
                "ratio %.2fx\n",
                size / 1e3, storeMs, baseMs, baseMs > 0 ? storeMs / baseMs : 0.0);
    m_app.stop();
    m_streams.stop();
    return 0;
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QEV_MPV_AO", "null");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        channelCount = QByteArray(argv[1]).toInt();
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (qEnvironmentVariableIsEmpty("QEV_BUILD_DIR"))
        qputenv("QEV_BUILD_DIR", QFileInfo(QCoreApplication::applicationDirPath()).path().toUtf8());
    Bench bench;
    return bench.run();
}
