#include "repositories/storage/box_frame.h"

#include <QtEndian>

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
    qsizetype length = 4 + 1 + (textKey ? 1 : 0) + keyBytes + 4;
    if (valueSize)
        length += 1 + 4 + *valueSize;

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
    return key.size() == 4 ? readU32(key.data()) : 0;
}

namespace {

// Decodes the body (between length and checksum) of a frame whose checksum is good.
bool decodeBody(QByteArrayView body, Frame &frame)
{
    if (body.isEmpty())
        return false;
    frame.keyKind = quint8(body.at(0));
    qsizetype keyEnd = 0;
    if (frame.keyKind == textKeyKind) {
        if (body.size() < 2)
            return false;
        keyEnd = 2 + quint8(body.at(1));
        if (keyEnd > body.size())
            return false;
        frame.key = body.sliced(2, keyEnd - 2);
    } else if (frame.keyKind == integerKeyKind) {
        keyEnd = 5;
        if (keyEnd > body.size())
            return false;
        frame.key = body.sliced(1, 4);
    } else {
        return false;
    }

    const QByteArrayView rest = body.sliced(keyEnd);
    if (rest.isEmpty()) {
        frame.deleted = true;
        return true;
    }
    if (rest.size() < 5 || quint8(rest.at(0)) != textValueType)
        return false;
    const quint32 valueLength = readU32(rest.data() + 1);
    if (qsizetype(valueLength) != rest.size() - 5)
        return false;
    frame.value = rest.sliced(5);
    return true;
}

} // namespace

ParseResult parse(QByteArrayView data, const std::function<void(const Frame &)> &onFrame)
{
    ParseResult result;
    qint64 offset = 0;
    const qint64 size = data.size();
    while (offset < size) {
        const qint64 left = size - offset;
        if (left < 4) {
            result.corrupted = true;
            break;
        }
        const qint64 length = readU32(data.data() + offset);
        if (length < minFrameLength || length > left) {
            result.corrupted = true;
            break;
        }
        const QByteArrayView whole = data.sliced(offset, length);
        if (crc(whole.first(length - 4)) != readU32(whole.data() + length - 4)) {
            result.corrupted = true;
            break;
        }
        Frame frame;
        frame.offset = offset;
        frame.length = length;
        if (!decodeBody(whole.sliced(4, length - 8), frame)) {
            result.corrupted = true;
            break;
        }
        onFrame(frame);
        offset += length;
        result.goodLength = offset;
    }
    return result;
}

} // namespace boxframe
