#include "widgets/poster_image_provider.h"

#include "widgets/poster_cache.h"

#include <QMutex>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace {

// What a response and the cache's answer share: whichever comes first (the picture or a
// cancel) finishes the response, exactly once.
struct Job
{
    QMutex lock;
    bool done{false};
    quint64 ticket{0};
};

class PosterResponse : public QQuickImageResponse
{
public:
    PosterResponse(PosterCache *cache, const QString &url, const QSize &size)
        : m_cache(cache), m_job(std::make_shared<Job>())
    {
        // Queued so that fetch runs on the cache's thread, whichever thread the engine asks from.
        // A cancel that lands before this runs leaves done set, and then no fetch is made.
        QMetaObject::invokeMethod(
            cache,
            [cache, url, size, job = m_job, self = this] {
                {
                    QMutexLocker guard(&job->lock);
                    if (job->done)
                        return;
                }
                const quint64 ticket =
                    cache->fetch(url, size, [job, self](const QImage &image, const QString &error) {
                        QMutexLocker guard(&job->lock);
                        if (job->done)
                            return;
                        job->done = true;
                        self->m_image = image;
                        self->m_error = error;
                        emit self->finished();
                    });
                // Stored under the lock so that cancel() can read the ticket and drop the wait in
                // the cache.
                QMutexLocker guard(&job->lock);
                job->ticket = ticket;
            },
            Qt::QueuedConnection);
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    void cancel() override
    {
        quint64 ticket = 0;
        {
            QMutexLocker guard(&m_job->lock);
            if (m_job->done)
                return;
            m_job->done = true;
            ticket = m_job->ticket;
            m_error = QStringLiteral("cancelled");
        }
        emit finished();
        // A ticket of 0 means no fetch has been recorded, so there is nothing in the cache to
        // drop.
        if (ticket != 0) {
            // The guarded copy is checked on the cache's thread, because the cache may be
            // destroyed before the queued call runs.
            QPointer<PosterCache> cache = m_cache;
            QMetaObject::invokeMethod(
                m_cache.data(),
                [cache, ticket] {
                    if (cache)
                        cache->cancel(ticket);
                },
                Qt::QueuedConnection);
        }
    }

private:
    QPointer<PosterCache> m_cache;
    std::shared_ptr<Job> m_job;
    QImage m_image;
    QString m_error;
};

class FailedResponse : public QQuickImageResponse
{
public:
    FailedResponse()
    {
        // Queued so that finished is emitted only after the engine has connected to the returned
        // response.
        QMetaObject::invokeMethod(this, &QQuickImageResponse::finished, Qt::QueuedConnection);
    }
    QQuickTextureFactory *textureFactory() const override { return nullptr; }
    QString errorString() const override { return QStringLiteral("no address"); }
};

} // namespace

PosterImageProvider::PosterImageProvider(std::unique_ptr<PosterCache> cache) : m_cache(std::move(cache)) {}

PosterImageProvider::~PosterImageProvider() = default;

QQuickImageResponse *PosterImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // Reverses Posters::url: the id holds the whole address percent-encoded.
    const QString url = QUrl::fromPercentEncoding(id.toUtf8());
    if (url.isEmpty())
        return new FailedResponse;
    return new PosterResponse(m_cache.get(), url, requestedSize);
}

QString Posters::url(const QString &address)
{
    if (address.trimmed().isEmpty())
        return {};
    return QStringLiteral("image://poster/") + QString::fromLatin1(QUrl::toPercentEncoding(address));
}
