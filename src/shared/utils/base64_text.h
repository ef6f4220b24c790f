#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Standard Base64 (RFC 4648 alphabet, "=" padding) read strictly: unlike
// QByteArray::fromBase64, which skips what it does not understand, anything that is not
// well-formed Base64 is refused.
namespace Base64Text {

// The bytes of `text`, or nothing when it holds a character outside the alphabet, its length is
// not a multiple of four, or its padding is misplaced.
std::optional<QByteArray> decodeBytes(QStringView text);

// The text whose UTF-8 bytes `text` encodes, or nothing when the Base64 or the UTF-8 is malformed.
std::optional<QString> decodeText(QStringView text);

// Strict UTF-8 decoding: nothing when the bytes are not valid UTF-8.
std::optional<QString> fromUtf8Strict(const QByteArray &bytes);

} // namespace Base64Text
