/*
 * Builds a PNG without an image library: each row gets a leading "no filter" byte, the rows go
 * through zlib into one IDAT chunk, and that chunk sits between IHDR and IEND. Each chunk has a
 * big-endian length and a CRC32. artwork draws the pixels first, a vertical gradient between two
 * hues taken from the seed with a light disc on it (and a bar on posters), and then hands them to
 * encode.
 */
#include "png_image.h"

#include <QtEndian>

#include <zlib.h>

#include <cmath>

namespace {

// The CRC covers the chunk type and data but not the length, which is why it is computed over
// body.
void appendChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    const quint32 length = qToBigEndian(quint32(data.size()));
    out.append(reinterpret_cast<const char *>(&length), 4);
    QByteArray body(type, 4);
    body.append(data);
    out.append(body);
    const quint32 crc =
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    out.append(reinterpret_cast<const char *>(&crc), 4);
}

struct Rgb
{
    double r, g, b;
};

// HSV to RGB with h in degrees from 0 to 360 and s and v from 0 to 1; the result is scaled to
// 0–255 but not clamped.
Rgb hue(double h, double s, double v)
{
    const double c = v * s;
    const double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1));
    const double m = v - c;
    Rgb out{0, 0, 0};
    if (h < 60)
        out = {c, x, 0};
    else if (h < 120)
        out = {x, c, 0};
    else if (h < 180)
        out = {0, c, x};
    else if (h < 240)
        out = {0, x, c};
    else if (h < 300)
        out = {x, 0, c};
    else
        out = {c, 0, x};
    return {(out.r + m) * 255, (out.g + m) * 255, (out.b + m) * 255};
}

} // namespace

QByteArray PngImage::encode(int width, int height, const QByteArray &rgb)
{
    QByteArray raw;
    // Each row is one filter byte plus width * 3 colour bytes, so rgb must hold at least width *
    // height * 3 bytes.
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append(char(0)); // no filter
        raw.append(rgb.constData() + y * width * 3, width * 3);
    }
    // compressBound gives the worst-case size; compress2 lowers size to the real length, and the
    // buffer is cut to it.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size,
              reinterpret_cast<const Bytef *>(raw.constData()), uLong(raw.size()), 6);
    packed.resize(int(size));

    // The last three header bytes stay zero: deflate compression, the standard filter method, and
    // no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", packed);
    appendChunk(out, "IEND", {});
    return out;
}

QByteArray PngImage::artwork(Kind kind, quint32 seed)
{
    int width = 96, height = 96;
    if (kind == Kind::Poster) {
        width = 160;
        height = 240;
    } else if (kind == Kind::Backdrop) {
        width = 320;
        height = 180;
    }
    // For example seed 10 gives h1 = 470 % 360 = 110 and h2 = (110 + 40 + 10) mod 360 = 160, so
    // the same id always gets the same pair of hues.
    const double h1 = (seed * 47u) % 360;
    const double h2 = std::fmod(h1 + 40 + seed % 80, 360.0);
    const Rgb top = hue(h1, 0.75, 0.85);
    const Rgb bottom = hue(h2, 0.8, 0.35);
    QByteArray rgb(width * height * 3, Qt::Uninitialized);
    const double cx = width / 2.0, cy = height * 0.42, radius = std::min(width, height) * 0.28;
    for (int y = 0; y < height; ++y) {
        const double t = double(y) / (height - 1);
        for (int x = 0; x < width; ++x) {
            Rgb p{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                  top.b + (bottom.b - top.b) * t};
            const double d = std::hypot(x - cx, y - cy);
            if (d < radius) {
                // A soft disc, the stand-in for a title card or a channel emblem.
                const double a = d > radius - 2 ? (radius - d) / 2 : 1.0;
                p = {p.r + (245 - p.r) * a * 0.8, p.g + (245 - p.g) * a * 0.8, p.b + (245 - p.b) * a * 0.8};
            }
            // Posters get a light bar across 70% of the width, between 78% and 86% of the height.
            if (kind == Kind::Poster && y > height * 0.78 && y < height * 0.86 && x > width * 0.15 &&
                x < width * 0.85)
                p = {235, 235, 235};
            char *px = rgb.data() + (y * width + x) * 3;
            px[0] = char(std::clamp(int(p.r), 0, 255));
            px[1] = char(std::clamp(int(p.g), 0, 255));
            px[2] = char(std::clamp(int(p.b), 0, 255));
        }
    }
    return encode(width, height, rgb);
}
