#pragma once

#include <cstddef>
#include <cstdint>

// What the byte scan finds in one playlist entry. Offsets count from the start of the text.
struct M3uScannedEntry
{
    enum Value { name, logo, group, valueCount };
    enum Flag : uint8_t {
        lineComplete = 1, // the #EXTINF line ends with a line feed (the entry has an address line)
        // (2 is free: whether an address may be played is decided by StreamAddress.)
        movie = 4,  // it holds "/movie/", "vod" or "=movie"
        series = 8, // it holds "/series/"
    };

    uint32_t line;    // the first byte after the entry mark
    uint32_t lineEnd; // where the #EXTINF line ends: its line feed, or the mark or end that cuts it
    // The first `tvg-name="`, `tvg-logo="` and `group-title="` values, up to the next double
    // quote; size 0 when missing or never closed.
    uint32_t value[valueCount];
    uint32_t valueSize[valueCount];
    uint32_t address; // the address line, without the carriage return of CRLF files
    uint32_t addressSize;
    uint8_t flags;
};

// Scans entries from `from`, which is at an entry mark ("#EXTINF:-" and a digit), up to `end`
// (the end of the text or another mark), at most `capacity` of them. Returns how many were
// scanned; `*next` is where the next entry starts (or `end`).
using M3uEntryScanner = size_t (*)(const char *text, const char *from, const char *end, M3uScannedEntry *out,
                                   size_t capacity, const char **next);

// The fastest scanner this processor runs; every one gives the same results.
M3uEntryScanner m3uEntryScanner();
// The scanner for processors without AVX2, and the AVX2 one where it was built (or null).
size_t m3uScanEntriesBaseline(const char *text, const char *from, const char *end, M3uScannedEntry *out,
                              size_t capacity, const char **next);
M3uEntryScanner m3uAvx2Scanner();

// The next entry mark at or after `from`, or end.
const char *m3uNextEntryMark(const char *from, const char *end);
