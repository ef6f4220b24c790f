#include "widgets/tint_image_provider.h"

#include <QImageReader>
#include <QPainter>

TintImageProvider::TintImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage TintImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString hex = id.left(slash);
    const QString file = id.mid(slash + 1);
    // For "ff8800cc/x.png", the colour is #ff8800 and the alpha is 0xcc, which is 204.
    QColor colour(QLatin1Char('#') + hex.left(6));
    if (hex.size() == 8)
        colour.setAlpha(hex.mid(6, 2).toInt(nullptr, 16));

    QImageReader reader(QStringLiteral(":/assets/images/") + file);
    // The asset is fit within the requested size, keeping its proportions.
    if (requestedSize.isValid() && reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(requestedSize, Qt::KeepAspectRatio));
    // The premultiplied alpha format is needed for the painter to composite.
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    if (size)
        *size = image.size();
    return image;
}
