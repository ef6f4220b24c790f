#pragma once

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

private:
    const uint8_t *m_data;
    size_t m_size;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
