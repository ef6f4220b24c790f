/*
 * Decodes Base64 strictly. decodeBytes checks length, alphabet and padding itself before Qt
 * decodes with abort-on-error, and fromUtf8Strict refuses invalid UTF-8. decodeText chains the
 * two, so any failure yields nothing instead of partial output.
 */
#include "shared/utils/base64_text.h"

#include <QStringDecoder>

namespace {

bool isBase64Symbol(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/';
}

} // namespace

namespace Base64Text {

std::optional<QByteArray> decodeBytes(QStringView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // "==" counts as two pads and a single "=" as one; a longer run leaves an "=" among the
    // symbols, which the loop rejects.
    if (text.endsWith(u'='))
        padding = text.endsWith(QStringLiteral("==")) ? 2 : 1;
    const qsizetype symbols = text.size() - padding;
    for (qsizetype i = 0; i < symbols; ++i) {
        if (!isBase64Symbol(text[i]))
            return std::nullopt;
    }
    // A third "=" would leave a group of one symbol, which encodes no whole byte.
    if (padding > 0 && symbols % 4 < 2)
        return std::nullopt;
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return result.decoded;
}

std::optional<QString> fromUtf8Strict(const QByteArray &bytes)
{
    // Stateless also makes an incomplete sequence at the end an error, such as bytes cut off
    // mid-character.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodeText(QStringView text)
{
    const auto bytes = decodeBytes(text);
    if (!bytes)
        return std::nullopt;
    return fromUtf8Strict(*bytes);
}

} // namespace Base64Text
