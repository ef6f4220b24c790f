#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>

// The body of one reply as it arrives: held to its size limit, kept whole or only counted while
// it is handed on in pieces, and a kept one decoded by its content encoding once complete. It
// knows nothing of the network, so any bytes can be put through it.
class HttpBody
{
public:
    struct Limits
    {
        // The body as it arrives and, when compressed, once inflated.
        qint64 largest{0};
        // The same guard the network module applies: past `ratioFrom`, a body that grew more
        // than `ratio` times from its compressed form is refused as a decompression bomb.
        qint64 ratioFrom{qint64(10) << 20};
        qint64 ratio{40};
    };

    // A body decoded: `error` is empty on success.
    struct Decoded
    {
        QByteArray body;
        QString error;
    };

    enum class Encoding { none, compressed, unsupported };

    explicit HttpBody(Limits limits) : m_limits(limits) {}

    const Limits &limits() const { return m_limits; }
    // Every byte taken so far, kept or handed on.
    qint64 taken() const { return m_taken; }

    // The length the reply announces (Content-Length, 0 or less when it names none): false when
    // it is past the limit. A kept body is given room up front for one that is plausible.
    bool announce(qint64 length, bool keep);
    // Whether `size` more bytes keep the body within its limit.
    bool fits(qint64 size) const { return size <= m_limits.largest - m_taken; }
    // Bytes handed on in pieces are only counted.
    void passOn(qint64 size) { m_taken += size; }
    // Keeps up to `size` more bytes, which `read(char *into, qint64 size)` writes and returns
    // the count of (0 or less: none). Returns what `read` did.
    template <typename Read> qint64 keep(qint64 size, Read &&read)
    {
        const qsizetype at = m_body.size();
        m_body.resize(at + qsizetype(size));
        const qint64 written = read(m_body.data() + at, size);
        m_body.resize(at + qsizetype(std::clamp<qint64>(written, 0, size)));
        if (written > 0)
            m_taken += std::min(written, size);
        return written;
    }
    void keep(QByteArrayView bytes)
    {
        keep(bytes.size(), [bytes](char *into, qint64) {
            std::copy(bytes.begin(), bytes.end(), into);
            return qint64(bytes.size());
        });
    }
    const QByteArray &kept() const { return m_body; }
    QByteArray takeKept() { return std::move(m_body); }

    // What a Content-Encoding header (trimmed, lower case) asks of the body.
    static Encoding encodingOf(QByteArrayView contentEncoding);
    // Inflates a gzip body (of one or more members) or a zlib one ("deflate" as servers send
    // it), else a raw deflate stream, which some servers send as "deflate" too.
    static Decoded inflate(const QByteArray &compressed, const Limits &limits);
    // A complete body decoded by its Content-Encoding header (trimmed, lower case), as the
    // client does it (there the inflating runs on a pool thread).
    static Decoded decode(QByteArray body, QByteArrayView contentEncoding, const Limits &limits);

    // "16 MB", "1 GB", "1.5 GB": a limit as a person reads it.
    static QString sizeInWords(qint64 bytes);
    static QString tooLarge(qint64 largest);

private:
    Limits m_limits;
    qint64 m_taken{0};
    QByteArray m_body;
};
