#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

// The frame format of a box file. A frame is, little-endian throughout:
//
//   u32 frame length (the whole frame, this field and the checksum included)
//   u8  key kind: 1 = text key, followed by u8 key length and the UTF-8 key;
//                 0 = integer key, followed by the key as u32
//   u8  value type (4 = text), u32 value length, UTF-8 value -- all three absent when the
//       frame deletes its key
//   u32 CRC-32 (zlib) of every byte before it
//
// A key is identified by its "raw key": the key kind byte followed by the key bytes (the
// UTF-8 text or the four integer bytes), so text and integer keys never collide.
namespace boxframe {

inline constexpr quint8 integerKeyKind = 0;
inline constexpr quint8 textKeyKind = 1;
inline constexpr quint8 textValueType = 4;
inline constexpr int maxTextKeyBytes = 255;
inline constexpr int minFrameLength = 8;

QByteArray rawTextKey(QByteArrayView keyUtf8);
QByteArray rawIntegerKey(quint32 key);

// `previous` continues a checksum over bytes that came before.
quint32 crc(QByteArrayView bytes, quint32 previous = 0);

// Appends one frame that stores a text value (an absent value appends a deletion frame).
// The raw key must be well formed; text keys must not exceed maxTextKeyBytes.
void appendFrame(QByteArray &out, QByteArrayView rawKey, const QByteArrayView *valueUtf8);

// A value frame in three parts, for a value written from its own bytes: the head (everything
// before the value) and the tail (the checksum).
QByteArray valueFrameHead(QByteArrayView rawKey, qsizetype valueSize);
QByteArray valueFrameTail(QByteArrayView head, QByteArrayView valueUtf8);

QByteArray valueFrame(QByteArrayView rawKey, QByteArrayView valueUtf8);
QByteArray deletionFrame(QByteArrayView rawKey);

struct Frame
{
    qint64 offset{0};
    qint64 length{0};
    quint8 keyKind{textKeyKind};
    QByteArrayView key; // the UTF-8 text or the four integer bytes, a view into the parsed data
    bool deleted{false};
    QByteArrayView value; // UTF-8, a view into the parsed data

    QByteArray rawKey() const;
    quint32 integerKey() const;
};

struct ParseResult
{
    qint64 goodLength{0};  // bytes up to the end of the last good frame
    bool corrupted{false}; // something other than whole frames followed
};

// Reads frames from the start and calls onFrame for each good one. Stops at the first frame
// that is shorter than minFrameLength, runs past the end, fails its checksum or does not
// follow the layout above.
ParseResult parse(QByteArrayView data, const std::function<void(const Frame &)> &onFrame);

} // namespace boxframe
