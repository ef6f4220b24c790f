#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property every input must keep. A broken one aborts like a crash, so the fuzzer keeps the
// input as a finding and the seed replay fails.
#define FUZZ_REQUIRE(condition, what)                                                                        \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, __FILE__, __LINE__);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// Reads choices from the front of an input; what is left is the payload.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    // The next byte, or 0 when the input is used up.
    uint8_t byte()
    {
        if (m_size == 0)
            return 0;
        --m_size;
        return *m_data++;
    }

    const char *rest() const { return reinterpret_cast<const char *>(m_data); }
    size_t restSize() const { return m_size; }

    // The rest as text: bytes as Latin-1 characters, or (`utf16`) pairs of bytes as UTF-16
    // units, to reach every other character.
    QString restAsText(bool utf16) const
    {
        const char *bytes = rest();
        const qsizetype count = qsizetype(m_size);
        if (!utf16)
            return QString::fromLatin1(bytes, count);
        QString text;
        for (qsizetype i = 0; i + 1 < count; i += 2)
            text += QChar(char16_t(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8));
        return text;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
