/*
 * Runs PosterCache and PosterImageProvider against a LoopbackServer whose routes serve one 600 by
 * 900 PNG, a slow copy of it, bytes that are not a picture, a 404, oversized bodies and a slow
 * trickle. Each route counts its hits in m_requests. init() gives every test a fresh temporary
 * folder, and fetch() turns the cache's callback into a returned Answer by spinning the event
 * loop. The tests then compare decoded sizes, request counts, the cache's own counters and whether
 * the file fileOf() names exists. initTestCase() starts the server before any test runs, and
 * cleanupTestCase() raises m_stopping so a running trickle leaves its loop.
 */
#include "support/loopback_server.h"
#include "widgets/poster_cache.h"
#include "widgets/poster_image_provider.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds each wait may take before the test gives up; the QTRY_ macros and qWaitFor both use
// it.
constexpr int patience = 15000;

// Encodes a solid-colour image of the given size as PNG bytes, so the server and the disk tests
// hold a real, decodable picture.
QByteArray pngOf(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What one fetch produced: the image, or an error text. done stays false if the wait timed out
// before the callback ran, which lets tests tell a timeout from a failure.
struct Answer
{
    QImage image;
    QString error;
    bool done{false};
};

} // namespace

// The poster cache against a loopback picture server that counts what it is asked.
class PosterCacheTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void decodesAtTheShownSize_data();
    void decodesAtTheShownSize();
    void secondVisitDoesNotDownloadAgain();
    void concurrentWaitsShareOneDownload();
    void failuresAreNotKept_data();
    void failuresAreNotKept();
    void memoryStaysBounded();
    void folderStaysBounded_data();
    void folderStaysBounded();
    void cancelledDownloadIsStopped();
    void downloadsAreBounded_data();
    void downloadsAreBounded();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void providerAnswersTheImage();

private:
    // The server's base address plus a route path, e.g. "/p/1.png".
    QString url(const QString &path) const { return m_server.baseUrl() + path; }
    Answer fetch(PosterCache &cache, const QString &url, const QSize &size);

    LoopbackServer m_server;
    // Atomic because the route handlers increment it on server threads while the test thread reads
    // it.
    std::atomic<int> m_requests{0};
    // Read by the trickle route on a server thread, so it is atomic.
    std::atomic<bool> m_stopping{false};
    QByteArray m_poster;
    // Replaced in init(), so the previous test's folder is deleted and no test sees another's
    // cached files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void PosterCacheTest::initTestCase()
{
    m_poster = pngOf(QSize(600, 900));
    // Any numbered path gives the same bytes, so distinct addresses make distinct cache entries
    // without distinct pictures.
    m_server.routes().Get(R"(/p/(\d+)\.png)", [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        response.set_content(m_poster.constData(), size_t(m_poster.size()), "image/png");
    });
    m_server.routes().Get("/slow.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        // The 300 ms pause keeps the download in flight long enough for concurrent waits and a
        // cancel to reach it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        response.set_content(m_poster.constData(), size_t(m_poster.size()), "image/png");
    });
    m_server.routes().Get("/garbage.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        response.set_content("not a picture", "image/png");
    });
    m_server.routes().Get("/missing.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        response.status = 404;
    });
    // Larger than the bound set in the test, with its length announced.
    m_server.routes().Get("/huge.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        // 200 KiB, over the 64 KiB limit that downloadsAreBounded sets; set_content sends the
        // length up front.
        response.set_content(std::string(200 * 1024, 'x'), "image/png");
    });
    // A stream behind a picture address: 4 MiB without an announced length (a live stream
    // would not end at all).
    m_server.routes().Get("/endless.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        // 256 chunks of 16 KiB make the 4 MiB; is_writable() ends the loop once the client has
        // hung up.
        response.set_chunked_content_provider("video/mp2t", [](size_t, httplib::DataSink &sink) {
            const std::string chunk(16 * 1024, 'x');
            for (int i = 0; i < 256 && sink.is_writable(); ++i) {
                if (!sink.write(chunk.data(), chunk.size()))
                    return false;
            }
            sink.done();
            return true;
        });
    });
    // A trickle that stays under the size bound for as long as anyone waits.
    m_server.routes().Get("/trickle.png", [this](const httplib::Request &, httplib::Response &response) {
        ++m_requests;
        // 64 bytes every 50 ms is about 1280 bytes a second, so within the 300 ms limit only a few
        // hundred bytes arrive, far under 64 KiB; only the time limit can end this download. At
        // most 600 rounds (30 s), cut short by m_stopping or a closed connection.
        response.set_chunked_content_provider("image/png", [this](size_t, httplib::DataSink &sink) {
            const std::string chunk(64, 'x');
            for (int i = 0; i < 600 && !m_stopping && sink.is_writable(); ++i) {
                if (!sink.write(chunk.data(), chunk.size()))
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            sink.done();
            return true;
        });
    });
    m_server.start();
}

void PosterCacheTest::cleanupTestCase()
{
    // Set before stop() so a trickle still writing leaves its loop and the server can shut down.
    m_stopping = true;
    m_server.stop();
}

void PosterCacheTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test counts only its own requests.
    m_requests = 0;
}

Answer PosterCacheTest::fetch(PosterCache &cache, const QString &address, const QSize &size)
{
    // Shared so that if the wait times out and this returns, a late callback still writes into a
    // live Answer rather than a destroyed local.
    auto answer = std::make_shared<Answer>();
    cache.fetch(address, size, [answer](const QImage &image, const QString &error) {
        answer->image = image;
        answer->error = error;
        answer->done = true;
    });
    // Spins the event loop until the callback has run or patience ms pass; on timeout the copy
    // returned has done false.
    QTest::qWaitFor([&] { return answer->done; }, patience);
    return *answer;
}

void PosterCacheTest::decodesAtTheShownSize_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("decoded");
    // The picture (600 by 900) covers the tile, keeping its proportions.
    QTest::addRow("tile") << QSize(200, 300) << QSize(200, 300);
    // Covering 300 by 200 takes the larger scale, max(300/600, 200/900) = 0.5, giving 300 by 450.
    QTest::addRow("wide tile") << QSize(300, 200) << QSize(300, 450);
    // An invalid size keeps the picture at its own 600 by 900.
    QTest::addRow("no size") << QSize() << QSize(600, 900);
    // The picture is not enlarged past its own size.
    QTest::addRow("larger than the picture") << QSize(1200, 1800) << QSize(600, 900);
}

void PosterCacheTest::decodesAtTheShownSize()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, decoded);
    PosterCache cache(m_dir->path());
    const Answer answer = fetch(cache, url(u"/p/1.png"_s), requested);
    QVERIFY2(!answer.image.isNull(), qPrintable(answer.error));
    QCOMPARE(answer.image.size(), decoded);
}

void PosterCacheTest::secondVisitDoesNotDownloadAgain()
{
    {
        PosterCache cache(m_dir->path());
        QVERIFY(!fetch(cache, url(u"/p/2.png"_s), QSize(100, 150)).image.isNull());
        QCOMPARE(m_requests.load(), 1);
        // The download is stored under the cache's folder, at the path fileOf() names.
        QVERIFY(QFile::exists(cache.fileOf(url(u"/p/2.png"_s))));
        QVERIFY(cache.fileOf(url(u"/p/2.png"_s)).startsWith(m_dir->path()));
        // Memory first, then another size from the same download.
        QVERIFY(!fetch(cache, url(u"/p/2.png"_s), QSize(100, 150)).image.isNull());
        QCOMPARE(fetch(cache, url(u"/p/2.png"_s), QSize(50, 75)).image.size(), QSize(50, 75));
        // Three answers, two sizes, still one request: the second size is decoded from the stored
        // download.
        QCOMPARE(m_requests.load(), 1);
    }
    // A new run over the same folder: from disk.
    PosterCache again(m_dir->path());
    // The first cache is gone, so this can only come from the file it left in the shared folder.
    QCOMPARE(fetch(again, url(u"/p/2.png"_s), QSize(100, 150)).image.size(), QSize(100, 150));
    QCOMPARE(m_requests.load(), 1);
    // downloads() counts this instance's network fetches, so zero shows the disk answered.
    QCOMPARE(again.downloads(), 0);
}

void PosterCacheTest::concurrentWaitsShareOneDownload()
{
    PosterCache cache(m_dir->path());
    int answers = 0;
    // All five are queued before the event loop runs, so they ask while the slow download is in
    // flight.
    for (int i = 0; i < 5; ++i) {
        cache.fetch(url(u"/slow.png"_s), QSize(60, 90), [&answers](const QImage &image, const QString &) {
            // Only successful answers count, so five means every wait got the image.
            if (!image.isNull())
                ++answers;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answers, 5, patience);
    QCOMPARE(m_requests.load(), 1);
}

void PosterCacheTest::failuresAreNotKept_data()
{
    QTest::addColumn<QString>("path");
    QTest::addRow("not found") << "/missing.png";
    QTest::addRow("not a picture") << "/garbage.png";
    // An empty path stands for an address on port 1 of the loopback host, where the loopback
    // server has no route.
    QTest::addRow("nobody there") << "";
}

void PosterCacheTest::failuresAreNotKept()
{
    QFETCH(QString, path);
    PosterCache cache(m_dir->path());
    // The unreachable address never reaches the loopback server, so its request count does not
    // move.
    const QString address = path.isEmpty() ? u"http://127.0.0.1:1/x.png"_s : url(path);
    const Answer answer = fetch(cache, address, QSize(100, 150));
    QVERIFY(answer.done);
    QVERIFY(answer.image.isNull());
    QVERIFY(!answer.error.isEmpty());
    // A failure leaves no file behind for a later fetch to find.
    QVERIFY(!QFile::exists(cache.fileOf(address)));
    // Asked again, it is tried again.
    const int before = m_requests.load();
    fetch(cache, address, QSize(100, 150));
    // The retry adds one request at the server; the unreachable address adds none.
    QCOMPARE(m_requests.load(), path.isEmpty() ? 0 : before + 1);
}

void PosterCacheTest::memoryStaysBounded()
{
    // Room for about three 200 by 300 pictures (234 KiB each).
    const qint64 bound = 800 * 1024;
    PosterCache cache(m_dir->path(), bound);
    for (int i = 0; i < 12; ++i)
        QVERIFY(!fetch(cache, url(u"/p/%1.png"_s.arg(100 + i)), QSize(200, 300)).image.isNull());
    // Twelve decodes went in, yet the total held never passed the bound, and something is still
    // held.
    QVERIFY(cache.memoryBytes() <= bound);
    QVERIFY(cache.memoryBytes() > 0);
}

void PosterCacheTest::folderStaysBounded_data()
{
    QTest::addColumn<int>("limitKiB");
    QTest::addColumn<int>("kept"); // the newest files kept of ten 100 KiB ones
    QTest::addRow("all fit") << 1000 << 10;
    // 1000 KiB over a 600 KiB limit is trimmed to at most 450 KiB, three quarters, so four 100 KiB
    // files remain and six go.
    QTest::addRow("over: down to three quarters") << 600 << 4;
    // Three quarters of 50 KiB is 37.5 KiB, less than one file, so all ten go.
    QTest::addRow("nothing fits") << 50 << 0;
}

void PosterCacheTest::folderStaysBounded()
{
    QFETCH(int, limitKiB);
    QFETCH(int, kept);
    // Ten pictures used one after the other, an hour apart; the fourth was shown again lately.
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-2);
    QStringList paths;
    {
        // Only used to learn the file paths; its 10 GiB folder bound is far above the 1000 KiB
        // written.
        PosterCache maker(m_dir->path(), PosterCache::defaultMemoryBytes, qint64(10) << 30);
        for (int i = 0; i < 10; ++i)
            paths << maker.fileOf(url(u"/p/%1.png"_s.arg(i)));
    }
    for (int i = 0; i < 10; ++i) {
        QFile file(paths.at(i));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes = pngOf(QSize(10, 10));
        // Padded with zero bytes to exactly 100 KiB so the sizes add up to whole files in the
        // expected counts.
        bytes.append(QByteArray(100 * 1024 - bytes.size(), '\0'));
        file.write(bytes);
        // The modification time orders the files: file i is i hours after start.
        QVERIFY(file.setFileTime(start.addSecs(3600 * i), QFileDevice::FileModificationTime));
    }
    {
        // A visit reads the fourth from the folder and marks it used.
        PosterCache reader(m_dir->path(), PosterCache::defaultMemoryBytes, qint64(10) << 30);
        // With the 10 GiB bound nothing is over, so nothing is deleted.
        QCOMPARE(reader.trimmed().result(), 0);
        fetch(reader, url(u"/p/3.png"_s), QSize(10, 10));
        // The fourth picture is already on disk, so the visit sends no request.
        QCOMPARE(m_requests.load(), 0);
    }
    PosterCache cache(m_dir->path(), PosterCache::defaultMemoryBytes, qint64(limitKiB) * 1024);
    // A cache with the row's limit trims the folder; the result is the number of bytes deleted.
    const qint64 deleted = cache.trimmed().result();
    QStringList left;
    for (int i = 0; i < 10; ++i)
        if (QFile::exists(paths.at(i)))
            left << QString::number(i);
    // Newest first: the one read lately, then the last written.
    const QStringList newest{u"3"_s, u"9"_s, u"8"_s, u"7"_s, u"6"_s, u"5"_s, u"4"_s, u"2"_s, u"1"_s, u"0"_s};
    // The first `kept` names of the newest-first order, sorted to match the index order of `left`.
    QStringList expected = newest.mid(0, kept);
    std::sort(expected.begin(), expected.end());
    QCOMPARE(left, expected);
    // Each deleted file was 100 KiB, e.g. six files, 614400 bytes, for the 600 KiB row.
    QCOMPARE(deleted, qint64(10 - kept) * 100 * 1024);
}

void PosterCacheTest::cancelledDownloadIsStopped()
{
    PosterCache cache(m_dir->path());
    bool answered = false;
    const quint64 ticket = cache.fetch(url(u"/slow.png"_s), QSize(60, 90),
                                       [&answered](const QImage &, const QString &) { answered = true; });
    // Waiting for the request to reach the server makes the cancel hit a download already under
    // way.
    QTRY_COMPARE_WITH_TIMEOUT(m_requests.load(), 1, patience);
    cache.cancel(ticket);
    QVERIFY(!QFile::exists(cache.fileOf(url(u"/slow.png"_s))));
    // The dropped download is not shared with the next wait: that one downloads again, and
    // by its end the cancelled wait has still heard nothing.
    const Answer next = fetch(cache, url(u"/slow.png"_s), QSize(60, 90));
    QVERIFY(!next.image.isNull());
    QCOMPARE(m_requests.load(), 2);
    // Checked after the second download ends, which is at least 300 ms after the cancel.
    QVERIFY(!answered);
}

void PosterCacheTest::providerAnswersTheImage()
{
    PosterImageProvider provider(std::make_unique<PosterCache>(m_dir->path()));
    const QString source = Posters::url(url(u"/p/7.png"_s));
    QVERIFY(source.startsWith(u"image://poster/"_s));
    // A blank address gives no provider address.
    QCOMPARE(Posters::url(u"  "_s), QString());
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(source.mid(QStringLiteral("image://poster/").size()), QSize(120, 180)));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, patience);
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    QVERIFY(texture);
    // 600 by 900 scaled by 0.2 gives exactly the 120 by 180 asked for.
    QCOMPARE(texture->textureSize(), QSize(120, 180));

    // A failed picture finishes with an error, and the tile shows its default picture.
    std::unique_ptr<QQuickImageResponse> failed(provider.requestImageResponse(
        QString::fromLatin1(QUrl::toPercentEncoding(url(u"/missing.png"_s))), QSize(10, 10)));
    QSignalSpy failedFinished(failed.get(), &QQuickImageResponse::finished);
    QTRY_COMPARE_WITH_TIMEOUT(failedFinished.count(), 1, patience);
    QVERIFY(!failed->errorString().isEmpty());
    // A failed response has no texture, only an error text.
    QVERIFY(!failed->textureFactory());
}

void PosterCacheTest::downloadsAreBounded_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::addRow("announced length over the bound") << u"/huge.png"_s << u"larger than"_s;
    QTest::addRow("a stream without a length") << u"/endless.png"_s << u"larger than"_s;
    QTest::addRow("a trickle past the time limit") << u"/trickle.png"_s << u"not downloaded within"_s;
}

void PosterCacheTest::downloadsAreBounded()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    PosterCache cache(m_dir->path());
    // A 64 KiB size bound and a 300 ms time bound; each row breaks one of them.
    cache.setDownloadLimits(64 * 1024, std::chrono::milliseconds(300));
    const Answer answer = fetch(cache, url(path), QSize(100, 150));
    QVERIFY(answer.done);
    QVERIFY(answer.image.isNull());
    // The error text tells which bound stopped the download.
    QVERIFY2(answer.error.contains(error), qPrintable(answer.error));
    // The bound is hit on the first try.
    QCOMPARE(m_requests.load(), 1);
    // Nothing of it is kept.
    QVERIFY(!QFile::exists(cache.fileOf(url(path))));
}

void PosterCacheTest::onlyWebAddressesAreFetched_data()
{
    // "{dir}" is a folder holding a good picture.
    QTest::addColumn<QString>("address");
    // {dir} and {base64} are filled in by the test with the temporary folder and the encoded
    // picture.
    QTest::addRow("local file") << u"file://{dir}/logo.png"_s;
    QTest::addRow("local file, capitals") << u"FILE://{dir}/logo.png"_s;
    QTest::addRow("system file") << u"file:///etc/passwd"_s;
    QTest::addRow("resource") << u"qrc:/assets/images/default.png"_s;
    QTest::addRow("data address") << u"data:image/png;base64,{base64}"_s;
}

void PosterCacheTest::onlyWebAddressesAreFetched()
{
    QFETCH(QString, address);
    // A good picture is written at the file address, so a refusal cannot come from a missing or
    // bad file.
    const QByteArray picture = pngOf(QSize(20, 20));
    QFile local(m_dir->filePath(u"logo.png"_s));
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write(picture);
    local.close();
    address.replace(u"{dir}"_s, m_dir->path()).replace(u"{base64}"_s, QString::fromLatin1(picture.toBase64()));
    // The cache lives in a subfolder, apart from logo.png.
    PosterCache cache(m_dir->filePath(u"cache"_s));
    const Answer answer = fetch(cache, address, QSize(20, 20));
    QVERIFY(answer.done);
    QVERIFY(answer.image.isNull());
    QVERIFY2(answer.error.contains(u"only http and https"_s), qPrintable(answer.error));
    // No network fetch was started for any of these addresses.
    QCOMPARE(cache.downloads(), 0);
    QVERIFY(!QFile::exists(cache.fileOf(address)));
}

QTEST_MAIN(PosterCacheTest)
#include "tst_poster_cache.moc"
