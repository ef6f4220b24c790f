#pragma once

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Poster and logo pictures for the grids: each picture is fetched once into a folder on disk,
// decoded off the UI thread at the size it is shown at (never at full size when a size is
// given), and kept decoded in a memory cache bounded in bytes. The folder is bounded too: when
// the cache is made, the pictures used longest ago go until the rest fit. Only http and https
// addresses are downloaded. Lives on the UI thread; every call is made there.
class PosterCache : public QObject
{
    Q_OBJECT
public:
    // The picture, or a null image with the reason.
    using Done = std::function<void(const QImage &image, const QString &error)>;

    static constexpr qint64 defaultMemoryBytes = 96ll * 1024 * 1024;
    static constexpr qint64 defaultDiskBytes = 512ll * 1024 * 1024;
    // A picture address may point at a live stream or a huge file: a download stops at this
    // size, and when it has not finished within the time limit.
    static constexpr qint64 defaultLargestDownload = 16ll * 1024 * 1024;
    static constexpr std::chrono::milliseconds defaultTimeLimit{15000};

    explicit PosterCache(const QString &folder, qint64 memoryBytes = defaultMemoryBytes,
                         qint64 diskBytes = defaultDiskBytes, QObject *parent = nullptr);
    ~PosterCache() override;

    // Starts getting `url` decoded to cover `size` (an invalid size: as it is). `done` runs
    // once, later, on this object's thread, unless the ticket is cancelled first.
    quint64 fetch(const QString &url, const QSize &size, Done done);
    // Drops a wait; a download nobody waits for any longer is stopped.
    void cancel(quint64 ticket);

    // The bounds of each download; a time limit of zero waits for ever.
    void setDownloadLimits(qint64 largestBytes, std::chrono::milliseconds timeLimit);

    QString folder() const { return m_folder; }
    // The file a picture is kept in.
    QString fileOf(const QString &url) const;
    qint64 memoryBytes() const { return qint64(m_memory.totalCost()) * 1024; }
    // Pictures downloaded (not taken from disk or memory) since the cache was made.
    int downloads() const { return m_downloads; }

    // Deletes the files of `folder` used longest ago (by modification time, which a read from
    // the cache renews) until the rest take at most three quarters of `limitBytes`; nothing
    // when all of them fit within `limitBytes`. Returns the bytes deleted.
    static qint64 trimFolder(const QString &folder, qint64 limitBytes);
    // Finishes when the trim started by the constructor has.
    QFuture<qint64> trimmed() const { return m_trim; }

    // Reads `bytes` as a picture scaled to cover `size`, keeping its proportions (only ever
    // smaller than the stored picture).
    static QImage decode(const QByteArray &bytes, const QSize &size, QString *error = nullptr);

private:
    struct Waiter
    {
        quint64 ticket;
        QSize size;
        Done done;
    };
    // A picture being read from disk or downloaded, with everyone waiting for it.
    struct Pending
    {
        QList<Waiter> waiters;
        QNetworkReply *reply{nullptr};
    };

    static QString memoryKey(const QString &url, const QSize &size);
    void readFromDisk(const QString &url);
    void download(const QString &url);
    void downloaded(const QString &url, QNetworkReply *reply);
    // Decodes `bytes` for every size waited for and hands the pictures out.
    void deliver(const QString &url, const QByteArray &bytes, bool fromNetwork);
    void fail(const QString &url, const QString &error);

    QString m_folder;
    QNetworkAccessManager *m_network;
    QCache<QString, QImage> m_memory; // cost in KiB
    QHash<QString, Pending> m_pending;
    QHash<quint64, QString> m_ticketUrls;
    quint64 m_nextTicket{1};
    int m_downloads{0};
    qint64 m_largestDownload{defaultLargestDownload};
    std::chrono::milliseconds m_timeLimit{defaultTimeLimit};
    QFuture<qint64> m_trim;
    std::shared_ptr<bool> m_alive{std::make_shared<bool>(true)};
};
