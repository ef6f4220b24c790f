/*
 * Builds and parses the frames of a box file. A frame is composed as a head (length, key kind, key
 * length, key, value type, value length), the value bytes and a trailing CRC-32. valueFrameHead
 * and valueFrameTail split that composition so a large value can be written from its own buffer,
 * with the checksum chained over the head and then the value. scan walks a source from offset 0
 * through a sliding window: it decodes each frame's head first and, for a large text value,
 * checksums the value in pieces instead of holding it. It stops at the first bad frame and reports
 * how far the good frames reached.
 */
#include "repositories/storage/box_frame.h"

#include <QtEndian>

#include <algorithm>

#include <zlib.h>

namespace boxframe {

namespace {

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 readU32(const char *at)
{
    return qFromLittleEndian<quint32>(at);
}

} // namespace

QByteArray rawTextKey(QByteArrayView keyUtf8)
{
    QByteArray raw;
    raw.reserve(keyUtf8.size() + 1);
    raw.append(char(textKeyKind));
    raw.append(keyUtf8);
    return raw;
}

QByteArray rawIntegerKey(quint32 key)
{
    QByteArray raw;
    raw.append(char(integerKeyKind));
    appendU32(raw, key);
    return raw;
}

// zlib's crc32 takes its length as uInt, so each call gets at most 2^30 bytes; a 3 GiB buffer
// takes three calls. Passing an earlier result as `previous` continues that checksum, so crc(b,
// crc(a)) equals crc(a followed by b).
quint32 crc(QByteArrayView bytes, quint32 previous)
{
    // zlib takes the length as uInt; feed large buffers in pieces.
    uLong value = previous;
    const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        const uInt piece = uInt(qMin<qsizetype>(left, 1 << 30));
        value = crc32(value, data, piece);
        data += piece;
        left -= piece;
    }
    return quint32(value);
}

namespace {

// The frame's bytes before the value (all but the checksum for a deletion frame).
void appendHead(QByteArray &out, QByteArrayView rawKey, const qsizetype *valueSize)
{
    const bool textKey = quint8(rawKey.at(0)) == textKeyKind;
    const qsizetype keyBytes = rawKey.size() - 1;
    // The frame length counts the 4-byte length field, the kind byte, the key length byte (text
    // keys only), the key and the 4-byte checksum. For example, deleting text key "ab" gives
    // 4+1+1+2+4 = 12; storing a 3-byte value adds 1+4+3 for 20.
    qsizetype length = 4 + 1 + (textKey ? 1 : 0) + keyBytes + 4;
    if (valueSize)
        length += 1 + 4 + *valueSize;

    // The value's bytes are left out of the reservation because valueFrameHead writes only the
    // head; appendFrame reserves for the value itself.
    out.reserve(out.size() + length - (valueSize ? *valueSize : 0));
    appendU32(out, quint32(length));
    out.append(rawKey.at(0));
    if (textKey)
        out.append(char(quint8(keyBytes)));
    out.append(rawKey.sliced(1));
    if (valueSize) {
        out.append(char(textValueType));
        appendU32(out, quint32(*valueSize));
    }
}

} // namespace

void appendFrame(QByteArray &out, QByteArrayView rawKey, const QByteArrayView *valueUtf8)
{
    const qsizetype start = out.size();
    const qsizetype valueSize = valueUtf8 ? valueUtf8->size() : 0;
    appendHead(out, rawKey, valueUtf8 ? &valueSize : nullptr);
    if (valueUtf8) {
        out.reserve(out.size() + valueSize + 4);
        out.append(*valueUtf8);
    }
    // The checksum covers only this frame's bytes from `start`, not whatever `out` held before it.
    appendU32(out, crc(QByteArrayView(out).sliced(start)));
}

QByteArray valueFrameHead(QByteArrayView rawKey, qsizetype valueSize)
{
    QByteArray head;
    appendHead(head, rawKey, &valueSize);
    return head;
}

QByteArray valueFrameTail(QByteArrayView head, QByteArrayView valueUtf8)
{
    QByteArray tail;
    // Chaining the head's checksum into the value's gives the same sum appendFrame would compute
    // over the whole frame, so a frame written in three parts reads back like any other.
    appendU32(tail, crc(valueUtf8, crc(head)));
    return tail;
}

QByteArray valueFrame(QByteArrayView rawKey, QByteArrayView valueUtf8)
{
    QByteArray out;
    appendFrame(out, rawKey, &valueUtf8);
    return out;
}

QByteArray deletionFrame(QByteArrayView rawKey)
{
    QByteArray out;
    appendFrame(out, rawKey, nullptr);
    return out;
}

QByteArray Frame::rawKey() const
{
    QByteArray raw;
    raw.reserve(key.size() + 1);
    raw.append(char(keyKind));
    raw.append(key);
    return raw;
}

quint32 Frame::integerKey() const
{
    // Any key that is not exactly four bytes yields 0.
    return key.size() == 4 ? readU32(key.data()) : 0;
}

namespace {

// Decodes the body (between length and checksum, `bodyLength` bytes) of a frame from `start`:
// the whole body, or at least its bytes before the value. The value is set when `start` holds
// it.
bool decodeBody(QByteArrayView start, qint64 bodyLength, Frame &frame)
{
    if (start.isEmpty())
        return false;
    frame.keyKind = quint8(start.at(0));
    qsizetype keyEnd = 0;
    if (frame.keyKind == textKeyKind) {
        if (start.size() < 2)
            return false;
        // keyEnd is the body offset just past the key: the kind byte, the length byte, then that
        // many key bytes.
        keyEnd = 2 + quint8(start.at(1));
        if (keyEnd > start.size())
            return false;
        frame.key = start.sliced(2, keyEnd - 2);
    } else if (frame.keyKind == integerKeyKind) {
        keyEnd = 5;
        if (keyEnd > start.size())
            return false;
        frame.key = start.sliced(1, 4);
    } else {
        return false;
    }

    // A body that ends right after the key is a deletion frame.
    const qint64 rest = bodyLength - keyEnd;
    if (rest == 0) {
        frame.deleted = true;
        return true;
    }
    // A value needs at least its type byte and 4-byte length, and `start` must hold both to decode
    // them.
    if (rest < 5 || start.size() < keyEnd + 5 || quint8(start.at(keyEnd)) != textValueType)
        return false;
    const quint32 valueLength = readU32(start.data() + keyEnd + 1);
    // The stored value length must account for exactly the rest of the body; any other length
    // rejects the frame.
    if (qint64(valueLength) != rest - 5)
        return false;
    frame.valueSize = valueLength;
    // When only the head slice was passed, the value is not in `start`, so the frame keeps just
    // its size.
    frame.valueRead = start.size() >= bodyLength;
    frame.value = frame.valueRead ? start.sliced(keyEnd + 5, valueLength) : QByteArrayView();
    return true;
}

} // namespace

ParseResult scan(const Source &read, qint64 size, qint64 valueLimit,
                 const std::function<void(const Frame &)> &onFrame)
{
    // The source is read a megabyte at a time (or one frame, when read whole and larger).
    constexpr qint64 chunk = 1 << 20;
    QByteArray window;
    qint64 windowAt = 0;
    bool readFailed = false;
    // Reloads the window whenever the requested range is not wholly inside it, reading at least a
    // megabyte (or the whole range, if larger) but never past `size`. Views it returns stay valid
    // only until the next reload.
    auto bytesAt = [&](qint64 at, qint64 bytes) -> QByteArrayView {
        if (at < windowAt || at + bytes > windowAt + window.size()) {
            const qint64 count = std::min(std::max(bytes, chunk), size - at);
            // After a frame larger than a megabyte, the window is freed rather than resized, so
            // its oversized capacity is released.
            if (count <= chunk && window.capacity() > chunk)
                window = QByteArray(); // let go of the room a larger frame took
            window.resize(count);
            windowAt = at;
            if (!read(at, window.data(), count)) {
                window.clear();
                readFailed = true;
                return {};
            }
        }
        return QByteArrayView(window).sliced(at - windowAt, bytes);
    };

    ParseResult result;
    qint64 offset = 0;
    while (offset < size) {
        const qint64 left = size - offset;
        if (left < 4) {
            result.corrupted = true;
            break;
        }
        const QByteArrayView lengthBytes = bytesAt(offset, 4);
        if (readFailed)
            break;
        const qint64 length = readU32(lengthBytes.data());
        // A frame shorter than minFrameLength or longer than the bytes left cannot be a frame, and
        // everything from here on counts as corrupted.
        if (length < minFrameLength || length > left) {
            result.corrupted = true;
            break;
        }
        // The body excludes the 4-byte length field and the 4-byte checksum.
        const qint64 bodyLength = length - 8;
        Frame frame;
        frame.offset = offset;
        frame.length = length;
        // Only the head is read at first: maxHeadBytes covers the longest possible head, or the
        // whole frame when it is shorter.
        const qint64 headBytes = std::min(length, maxHeadBytes);
        QByteArray head = bytesAt(offset, headBytes).toByteArray(); // outlives the window's reads
        if (readFailed)
            break;
        // The slice skips the length field and is capped at the body length, so a short frame's
        // checksum is never decoded as body bytes.
        if (!decodeBody(QByteArrayView(head).sliced(4, std::min(headBytes - 4, bodyLength)), bodyLength,
                        frame)) {
            result.corrupted = true;
            break;
        }
        // A frame is read whole when it is a deletion, has an integer key, or carries a text value
        // below valueLimit; only large text values are checksummed in pieces.
        const bool whole = frame.deleted || frame.keyKind != textKeyKind || frame.valueSize < valueLimit;
        quint32 sum = 0;
        if (whole) {
            const QByteArrayView bytes = bytesAt(offset, length);
            if (readFailed)
                break;
            sum = crc(bytes.first(length - 4));
            // The frame is reset and decoded again from the whole bytes, so its key and value
            // views point into the loaded frame.
            frame = Frame{offset, length};
            decodeBody(bytes.sliced(4, bodyLength), bodyLength, frame);
        } else {
            // The large value is summed in pieces of at most a megabyte, up to but not including
            // the stored checksum.
            for (qint64 at = offset; at < offset + length - 4 && !readFailed;) {
                const qint64 piece = std::min(chunk, offset + length - 4 - at);
                sum = crc(bytesAt(at, piece), sum);
                at += piece;
            }
        }
        // This read may reload the window, so no earlier view is used after it.
        const QByteArrayView stored = bytesAt(offset + length - 4, 4);
        if (readFailed)
            break;
        if (sum != readU32(stored.data())) {
            result.corrupted = true;
            break;
        }
        onFrame(frame);
        offset += length;
        // goodLength moves only after a frame's checksum matched and onFrame took it.
        result.goodLength = offset;
    }
    result.unreadable = readFailed;
    return result;
}

} // namespace boxframe
