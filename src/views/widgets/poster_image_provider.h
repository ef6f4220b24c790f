#pragma once

#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class PosterCache;

// "image://poster/<address>": network pictures through the poster cache, at the size the
// Image asks for (its sourceSize). The cache is made on the UI thread and used there only.
class PosterImageProvider : public QQuickAsyncImageProvider
{
public:
    // Takes the cache over; it goes with the provider (on the UI thread, with the engine).
    explicit PosterImageProvider(std::unique_ptr<PosterCache> cache);
    ~PosterImageProvider() override;

    PosterCache *cache() const { return m_cache.get(); }

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

private:
    std::unique_ptr<PosterCache> m_cache;
};

// `Posters.url(address)` gives the source that loads an address through the poster cache.
class Posters : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString url(const QString &address);
};
