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
    QByteArrayView key; // the UTF-8 text or the four integer bytes, valid during onFrame only
    bool deleted{false};
    qint64 valueSize{0};
    // UTF-8, valid during onFrame only; empty when the value was too large to be read (see scan)
    QByteArrayView value;
    bool valueRead{true};

    QByteArray rawKey() const;
    quint32 integerKey() const;
};

struct ParseResult
{
    qint64 goodLength{0};   // bytes up to the end of the last good frame
    bool corrupted{false};  // something other than whole frames followed
    bool unreadable{false}; // the source could not be read: nothing after goodLength is known
};

// Fills `into` with `bytes` bytes from `offset` of the data; false when they cannot be read.
using Source = std::function<bool(qint64 offset, char *into, qint64 bytes)>;

// The most bytes a frame has before its value: length, key kind, key length, key, value type and
// value length.
inline constexpr qint64 maxHeadBytes = 4 + 1 + 1 + maxTextKeyBytes + 1 + 4;

// Reads the `size` bytes of `read` frame after frame from the start and calls onFrame for each
// good one. Stops at the first frame that is shorter than minFrameLength, runs past the end,
// fails its checksum or does not follow the layout above. A text key's value of `valueLimit`
// bytes or more is not read into memory: its checksum is computed over pieces of the source,
// and the frame is given with its valueSize only (valueRead false). Whatever the size of the
// data, no more than a megabyte of it and one frame read whole (a smaller text value, or an
// integer key's value) are held at a time.
ParseResult scan(const Source &read, qint64 size, qint64 valueLimit,
                 const std::function<void(const Frame &)> &onFrame);

} // namespace boxframe
