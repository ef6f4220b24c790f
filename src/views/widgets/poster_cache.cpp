/*
 * Loads pictures by address at a display size and answers through callbacks identified by tickets,
 * in three tiers: decoded images in memory keyed by size and address, raw files in a folder named
 * by address hash, and http(s) downloads. Each address has one pending entry that collects its
 * waiters; readFromDisk falls back to download, and both feed deliver. deliver decodes once per
 * distinct size on a pool thread, saves fresh downloads, fills the memory cache and answers the
 * waiters, while fail answers them all with an error. The constructor trims the folder on a pool
 * thread.
 */
#include "widgets/poster_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Larger files are not pictures a grid shows.
constexpr qint64 largestFile = 32ll * 1024 * 1024;

// Cost is in KiB and at least 1; a 200x300 ARGB32 image (240000 bytes) costs 234.
qint64 costOf(const QImage &image)
{
    return std::max<qint64>(1, image.sizeInBytes() / 1024);
}

} // namespace

PosterCache::PosterCache(const QString &folder, qint64 memoryBytes, qint64 diskBytes, QObject *parent)
    : QObject(parent), m_folder(folder), m_network(new QNetworkAccessManager(this))
{
    // The memory limit is counted in KiB as well, to match costOf; 64 MiB gives a max cost of
    // 65536.
    m_memory.setMaxCost(qsizetype(std::max<qint64>(1, memoryBytes / 1024)));
    QDir().mkpath(m_folder);
    // Listing thousands of files is disk work: a pool thread does it while the app starts.
    m_trim = QtConcurrent::run([folder, diskBytes] { return trimFolder(folder, diskBytes); });
}

qint64 PosterCache::trimFolder(const QString &folder, qint64 limitBytes)
{
    struct Kept
    {
        QString path;
        qint64 size;
        QDateTime used;
    };
    QList<Kept> files;
    qint64 total = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    files.reserve(entries.size());
    for (const QFileInfo &info : entries) {
        files.append({info.absoluteFilePath(), info.size(), info.lastModified()});
        total += info.size();
    }
    if (total <= limitBytes)
        return 0;
    // Down to three quarters, so the next starts do not each delete a few files again.
    const qint64 target = limitBytes / 4 * 3;
    // Oldest modification time goes first, and readFromDisk refreshes that time on each read. With
    // a 400 MB limit and 500 MB present, files go until at most 300 MB remain; a file that fails
    // to delete does not count.
    std::sort(files.begin(), files.end(), [](const Kept &a, const Kept &b) { return a.used < b.used; });
    qint64 deleted = 0;
    for (const Kept &file : std::as_const(files)) {
        if (total - deleted <= target)
            break;
        if (QFile::remove(file.path))
            deleted += file.size;
    }
    return deleted;
}

PosterCache::~PosterCache()
{
    *m_alive = false;
    for (Pending &pending : m_pending) {
        if (pending.reply) {
            pending.reply->disconnect(this);
            pending.reply->abort();
        }
    }
}

QString PosterCache::fileOf(const QString &url) const
{
    // The file name is the hex SHA-1 of the address's UTF-8 bytes, so every address maps to a flat
    // name of fixed length.
    return m_folder + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString PosterCache::memoryKey(const QString &url, const QSize &size)
{
    // For example 200x300, a space, then the address; the same address at another size is a
    // separate memory entry.
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
           QLatin1Char(' ') + url;
}

QImage PosterCache::decode(const QByteArray &bytes, const QSize &size, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Only shrinks: a 1000x1500 picture asked for at 200x200 is covered at 200x300 and read at
    // that size, while one already smaller than its cover is read whole. An invalid or empty size
    // also reads the full picture.
    if (size.isValid() && !size.isEmpty() && full.isValid()) {
        const QSize cover = full.scaled(size, Qt::KeepAspectRatioByExpanding);
        if (cover.width() < full.width())
            reader.setScaledSize(cover);
    }
    QImage image = reader.read();
    if (image.isNull() && error)
        *error = reader.errorString();
    return image;
}

quint64 PosterCache::fetch(const QString &url, const QSize &size, Done done)
{
    // Even a memory hit uses up a ticket, so every call returns one.
    const quint64 ticket = m_nextTicket++;
    if (const QImage *kept = m_memory.object(memoryKey(url, size))) {
        // Handed out after the caller has its ticket, like every other answer.
        const QImage image = *kept;
        // Queued, so done never runs inside fetch, before the caller holds the ticket.
        QMetaObject::invokeMethod(
            this, [done = std::move(done), image] { done(image, QString()); }, Qt::QueuedConnection);
        return ticket;
    }
    // A second fetch for an address already pending only adds a waiter; it starts no second read
    // or download.
    const bool started = m_pending.contains(url);
    m_pending[url].waiters.append(Waiter{ticket, size, std::move(done)});
    m_ticketUrls.insert(ticket, url);
    if (!started)
        readFromDisk(url);
    return ticket;
}

void PosterCache::cancel(quint64 ticket)
{
    const QString url = m_ticketUrls.take(ticket);
    const auto found = m_pending.find(url);
    if (found == m_pending.end())
        return;
    // Only a running download is aborted when the last waiter leaves; during a disk read or decode
    // the entry stays until that step finishes it with no one to answer.
    found->waiters.removeIf([ticket](const Waiter &waiter) { return waiter.ticket == ticket; });
    if (found->waiters.isEmpty() && found->reply) {
        QNetworkReply *reply = found->reply;
        m_pending.erase(found);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PosterCache::readFromDisk(const QString &url)
{
    const QString path = fileOf(url);
    if (!QFile::exists(path)) {
        download(url);
        return;
    }
    auto *watcher = new QFutureWatcher<QByteArray>(this);
    connect(watcher, &QFutureWatcher<QByteArray>::finished, this, [this, watcher, url] {
        const QByteArray bytes = watcher->result();
        watcher->deleteLater();
        if (!m_pending.contains(url))
            return;
        if (bytes.isEmpty())
            download(url); // an unreadable file is fetched again
        else
            deliver(url, bytes, false);
    });
    watcher->setFuture(QtConcurrent::run([path] {
        QFile file(path);
        // Opened for writing where possible, only to refresh the modification time; a read-only
        // file is still read. Empty bytes (unreadable, or over 32 MiB) make the caller download
        // again.
        if (!file.open(QIODevice::ReadWrite) && !file.open(QIODevice::ReadOnly))
            return QByteArray();
        if (file.size() > largestFile)
            return QByteArray();
        // Marked as used, so the folder's trim keeps the pictures still shown.
        if (file.openMode() & QIODevice::WriteOnly)
            file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        return file.readAll();
    }));
}

void PosterCache::setDownloadLimits(qint64 largestBytes, std::chrono::milliseconds timeLimit)
{
    m_largestDownload = largestBytes;
    m_timeLimit = timeLimit;
}

void PosterCache::download(const QString &url)
{
    const QUrl address(url);
    if (!address.isValid() || address.scheme().isEmpty()) {
        fail(url, QStringLiteral("not a picture address"));
        return;
    }
    // Addresses come from playlists and panels: only pictures on the web, never a local file,
    // a resource or an address carrying its own data.
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        fail(url, QStringLiteral("refused: only http and https pictures are downloaded, not %1:").arg(scheme));
        return;
    }
    // Nobody waits any longer (every wait was cancelled while the disk was read).
    if (m_pending.value(url).waiters.isEmpty()) {
        m_pending.remove(url);
        return;
    }
    QNetworkRequest request(address);
    // Redirects are followed except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_pending[url].reply = reply;
    ++m_downloads;
    connect(reply, &QNetworkReply::finished, this, [this, url, reply] { downloaded(url, reply); });
    // Stopped as soon as it is known to be too large: by its announced length, or by what came.
    const qint64 largest = m_largestDownload;
    // Checked when the headers arrive (announced Content-Length) and on each progress step; the
    // property tells downloaded why the abort happened. The limit is copied when the download
    // starts.
    const auto tooLarge = [reply, largest](qint64 received) {
        if (received > largest || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > largest) {
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [tooLarge] { tooLarge(0); });
    connect(reply, &QNetworkReply::downloadProgress, reply, [tooLarge](qint64 received, qint64) { tooLarge(received); });
    if (m_timeLimit.count() > 0) {
        // A child of the reply, so the timer is deleted along with it.
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, reply, [reply] {
            reply->setProperty("timedOut", true);
            reply->abort();
        });
        timer->start(m_timeLimit);
    }
}

void PosterCache::downloaded(const QString &url, QNetworkReply *reply)
{
    reply->deleteLater();
    const auto found = m_pending.find(url);
    if (found == m_pending.end() || found->reply != reply)
        return;
    found->reply = nullptr;
    // These flags are checked before the network error, since an aborted reply reports only a
    // cancellation.
    if (reply->property("tooLarge").toBool()) {
        fail(url, QStringLiteral("larger than %1 bytes").arg(m_largestDownload));
        return;
    }
    if (reply->property("timedOut").toBool()) {
        fail(url, QStringLiteral("not downloaded within %1 ms").arg(m_timeLimit.count()));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP status was recorded; any other status outside 200 to 299 fails, so a
    // 404 body is never decoded.
    if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
        fail(url, reply->errorString());
        return;
    }
    deliver(url, reply->readAll(), true);
}

void PosterCache::deliver(const QString &url, const QByteArray &bytes, bool fromNetwork)
{
    QList<QSize> sizes;
    // Distinct sizes only: three waiters at 200x300 and one at 100x150 decode twice.
    for (const Waiter &waiter : m_pending.value(url).waiters) {
        if (!sizes.contains(waiter.size))
            sizes << waiter.size;
    }
    const QString path = fileOf(url);
    struct Decoded
    {
        QList<QImage> images;
        QString error;
    };
    auto *watcher = new QFutureWatcher<Decoded>(this);
    connect(watcher, &QFutureWatcher<Decoded>::finished, this, [this, watcher, url, sizes] {
        const Decoded decoded = watcher->result();
        watcher->deleteLater();
        Pending pending = m_pending.take(url);
        for (int i = 0; i < sizes.size(); ++i) {
            // images has one entry per size, in the same order, so index i pairs them; failed
            // decodes stay out of memory.
            if (!decoded.images.at(i).isNull())
                m_memory.insert(memoryKey(url, sizes.at(i)), new QImage(decoded.images.at(i)),
                                qsizetype(costOf(decoded.images.at(i))));
        }
        QList<Waiter> later;
        for (const Waiter &waiter : pending.waiters) {
            const int at = int(sizes.indexOf(waiter.size));
            if (at < 0) {
                // Came for another size while this one was decoded.
                later << waiter;
                continue;
            }
            m_ticketUrls.remove(waiter.ticket);
            const QImage image = decoded.images.at(at);
            waiter.done(image, image.isNull() ? decoded.error : QString());
        }
        // These waiters start again; if the download was saved, readFromDisk now decodes the file
        // at their size without downloading.
        if (!later.isEmpty()) {
            m_pending[url].waiters = later;
            readFromDisk(url);
        }
    });
    watcher->setFuture(QtConcurrent::run([bytes, sizes, path, fromNetwork] {
        Decoded decoded;
        for (const QSize &size : sizes)
            decoded.images << decode(bytes, size, &decoded.error);
        // Only a picture that decodes is kept for the next visit.
        const bool readable = std::any_of(decoded.images.cbegin(), decoded.images.cend(),
                                          [](const QImage &image) { return !image.isNull(); });
        // QSaveFile writes to a temporary file and renames it on commit, so readFromDisk never
        // sees a half-written file.
        if (fromNetwork && readable && bytes.size() <= largestFile) {
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
                file.commit();
            }
        }
        return decoded;
    }));
}

void PosterCache::fail(const QString &url, const QString &error)
{
    // Each waiter gets a null image and a non-empty reason, which is "no picture" when no error
    // text was given.
    const Pending pending = m_pending.take(url);
    for (const Waiter &waiter : pending.waiters) {
        m_ticketUrls.remove(waiter.ticket);
        waiter.done(QImage(), error.isEmpty() ? QStringLiteral("no picture") : error);
    }
}
