// The strict Base64 and UTF-8 decoders against plain reference readers: a text is accepted
// exactly when it is well-formed, and then decodes to the same bytes.
#include "fuzz_check.h"

#include "shared/utils/base64_text.h"

#include <optional>

namespace {

// Maps a symbol of the standard Base64 alphabet to its six-bit value: 'A'..'Z' to 0..25, 'a'..'z'
// to 26..51, '0'..'9' to 52..61, '+' to 62 and '/' to 63. Any other character gives -1, which the
// caller takes as a rejection.
int symbolValue(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// Groups of four symbols; only the last may end in one or two "=".
std::optional<QByteArray> referenceBase64(QStringView text)
{
    // An empty text passes this check and decodes to an empty array, because the loop never runs.
    if (text.size() % 4 != 0)
        return std::nullopt;
    QByteArray out;
    for (qsizetype group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = text[group + i].unicode();
            // "=" counts as padding only at positions 2 and 3 of the last group. "QQ==" gives
            // padding 2, while "Q===" reaches symbolValue with "=" at position 1 and is rejected.
            if (c == u'=' && last && i >= 2) {
                ++padding;
                values[i] = 0;
                continue;
            }
            // This rejects a group like "QQ=A", where a symbol follows the first "=".
            if (padding > 0)
                return std::nullopt; // a symbol after "="
            values[i] = symbolValue(c);
            if (values[i] < 0)
                return std::nullopt;
        }
        // For example, "TWE=" gives the values 19, 22, 4 and 0, so bits is 0x4D6100. Padding 1
        // then appends only 0x4D and 0x61.
        const quint32 bits = quint32(values[0]) << 18 | quint32(values[1]) << 12 | quint32(values[2]) << 6 |
                             quint32(values[3]);
        out.append(char(bits >> 16));
        if (padding < 2)
            out.append(char(bits >> 8));
        if (padding < 1)
            out.append(char(bits));
    }
    return out;
}

// UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool referenceUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++p;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The count end - p includes the lead byte, so fewer than more + 1 bytes left means a
        // cut-off sequence. "\xE2\x82" has end - p = 2 and is rejected.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        // E0 80 80 yields 0, an overlong form. ED A0 80 yields 0xD800, a surrogate. F4 90 80 80
        // yields 0x110000, past the limit.
        if ((more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    // The low bit of this first byte is handed to restAsText and decides how the remaining bytes
    // become the text under test.
    const uint8_t mode = input.byte();
    const QString text = input.restAsText(mode & 1);

    const std::optional<QByteArray> decoded = Base64Text::decodeBytes(text);
    const std::optional<QByteArray> expected = referenceBase64(text);
    FUZZ_REQUIRE(decoded.has_value() == expected.has_value(), "Base64 is accepted exactly when well-formed");
    if (decoded)
        FUZZ_REQUIRE(*decoded == *expected, "Base64 decodes to the reference bytes");

    const QByteArray raw(input.rest(), qsizetype(input.restSize()));
    const std::optional<QString> strict = Base64Text::fromUtf8Strict(raw);
    FUZZ_REQUIRE(strict.has_value() == referenceUtf8(raw), "UTF-8 is accepted exactly when well-formed");
    // A byte order mark in front is dropped.
    if (strict)
        FUZZ_REQUIRE(strict->toUtf8() == (raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3) : raw),
                     "accepted UTF-8 reads back to the same bytes");

    // decodeText must succeed only when the text is valid Base64 and the decoded bytes are also
    // valid UTF-8.
    const std::optional<QString> fromText = Base64Text::decodeText(text);
    FUZZ_REQUIRE(fromText.has_value() == (expected && referenceUtf8(*expected)),
                 "Base64 of UTF-8 is accepted exactly when both are well-formed");
    return 0;
}
