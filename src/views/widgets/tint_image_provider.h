#pragma once

#include <QQuickImageProvider>

// "image://tint/RRGGBB[AA]/<file under assets/images>": the asset in one colour, keeping its
// alpha. Works with every scene-graph backend, unlike a shader.
class TintImageProvider : public QQuickImageProvider
{
public:
    TintImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
