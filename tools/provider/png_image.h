#pragma once

#include <QByteArray>

// Posters, covers, stills and channel logos, drawn from the item's id so every item gets its
// own colours without a file per item.
namespace PngImage {

enum class Kind { Logo, Poster, Backdrop };

QByteArray artwork(Kind kind, quint32 seed);
// A plain RGB PNG from packed 8-bit pixels (width * height * 3 bytes).
QByteArray encode(int width, int height, const QByteArray &rgb);

} // namespace PngImage
