/*
 * Implements HttpBody's size checks and decoding. announce tests a declared length against the
 * limit and may reserve room up front. encodingOf sorts the header into none, compressed or
 * unsupported. decode sends compressed bodies to inflate, which runs zlib first with gzip/zlib
 * header detection and then as raw deflate, refusing output past the absolute limit or past the
 * inflation ratio. sizeInWords and tooLarge build the messages.
 */
#include "shared/net/http_body.h"

#include <zlib.h>

namespace {

// zlib counts in 32 bits: the most one call to inflate is given.
constexpr qsizetype largestInflateStep = qsizetype(1) << 30;

} // namespace

bool HttpBody::announce(qint64 length, bool keep)
{
    // A length of 0 or less, meaning none announced, always passes.
    if (length > m_limits.largest)
        return false;
    // A larger claim is not trusted up front.
    if (keep && length > 0 && length <= qint64(256) << 20)
        m_body.reserve(qsizetype(length));
    return true;
}

HttpBody::Encoding HttpBody::encodingOf(QByteArrayView contentEncoding)
{
    // Matching is exact, so the caller must trim and lower-case the header.
    if (contentEncoding == "gzip" || contentEncoding == "x-gzip" || contentEncoding == "deflate")
        return Encoding::compressed;
    if (!contentEncoding.isEmpty() && contentEncoding != "identity")
        return Encoding::unsupported;
    return Encoding::none;
}

HttpBody::Decoded HttpBody::inflate(const QByteArray &compressed, const Limits &limits)
{
    const qint64 largest = limits.largest;
    // MAX_WBITS + 32 lets zlib detect a gzip or zlib header. -MAX_WBITS reads raw deflate and is
    // tried only when the first pass ends without success.
    for (const int windowBits : {MAX_WBITS + 32, -MAX_WBITS}) {
        z_stream zip{};
        if (inflateInit2(&zip, windowBits) != Z_OK)
            return {{}, QStringLiteral("cannot start decompressing the reply")};
        QByteArray body;
        // Starts with a guess of eight times the input plus 64 KiB, capped at the limit: 1 MiB
        // compressed reserves 8 MiB + 64 KiB.
        body.reserve(std::min<qsizetype>(compressed.size() * 8 + 65536, largest));
        zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
        zip.avail_in = uInt(compressed.size());
        int members = 0;
        int status = Z_OK;
        for (;;) {
            // Room for one byte past the limit: it tells a body that is too large.
            if (body.size() == body.capacity())
                body.reserve(std::min<qsizetype>(body.capacity() * 2, largest + 1));
            const qsizetype at = body.size();
            // avail_out is a uInt, so each step stays below 1 GiB.
            const qsizetype room = std::min(body.capacity() - at, largestInflateStep);
            body.resize(at + room);
            zip.next_out = reinterpret_cast<Bytef *>(body.data() + at);
            zip.avail_out = uInt(room);
            status = ::inflate(&zip, Z_NO_FLUSH);
            // Shrinks the body back to the bytes zlib actually wrote.
            body.resize(at + room - qsizetype(zip.avail_out));
            if (body.size() > largest) {
                inflateEnd(&zip);
                return {{}, tooLarge(largest)};
            }
            // With the defaults, 1 MiB compressed that inflates to 41 MiB gives 41 > 40 and is
            // refused. 40.5 MiB gives 40 under integer division and passes.
            if (body.size() > limits.ratioFrom &&
                body.size() / std::max<qsizetype>(compressed.size(), 1) > limits.ratio) {
                inflateEnd(&zip);
                return {{},
                        QStringLiteral("The server's reply inflates to more than %1 times its size")
                            .arg(limits.ratio)};
            }
            if (status == Z_OK)
                continue;
            if (status == Z_STREAM_END) {
                ++members;
                // Another gzip member may follow.
                if (windowBits > 0 && zip.avail_in > 0 && inflateReset(&zip) == Z_OK)
                    continue;
                break;
            }
            // Bytes after a complete member that do not start another one are left alone.
            if (members > 0)
                status = Z_STREAM_END;
            break; // damaged, or cut short (Z_BUF_ERROR with all the input used)
        }
        inflateEnd(&zip);
        // Any other status falls through to the raw deflate pass.
        if (status == Z_STREAM_END) {
            body.squeeze();
            return {std::move(body), {}};
        }
    }
    return {{}, QStringLiteral("the reply's compressed body is damaged")};
}

HttpBody::Decoded HttpBody::decode(QByteArray body, QByteArrayView contentEncoding, const Limits &limits)
{
    const Encoding encoding = encodingOf(contentEncoding);
    // An empty body comes back empty with no error, even when marked compressed.
    if (!body.isEmpty() && encoding == Encoding::compressed)
        return inflate(body, limits);
    if (encoding == Encoding::unsupported)
        return {{},
                QStringLiteral("the reply's content encoding \"%1\" is not supported")
                    .arg(QString::fromLatin1(contentEncoding))};
    return {std::move(body), {}};
}

QString HttpBody::sizeInWords(qint64 bytes)
{
    // Uses binary units with three significant digits: 1536 MiB gives "1.5 GB", and 16 MiB gives
    // "16 MB".
    if (bytes >= qint64(1) << 30)
        return QStringLiteral("%1 GB").arg(QString::number(double(bytes) / double(qint64(1) << 30), 'g', 3));
    if (bytes >= qint64(1) << 20)
        return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / double(qint64(1) << 20), 'g', 3));
    return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / 1024.0, 'g', 3));
}

QString HttpBody::tooLarge(qint64 largest)
{
    return QStringLiteral("The server's reply is larger than %1").arg(sizeInWords(largest));
}
