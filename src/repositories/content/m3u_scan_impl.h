// The entry scan, built once per instruction set: the including file defines
// QEV_M3U_SCAN_FUNCTION as the name of the function it exports. Everything else here has
// internal linkage and the file uses no library templates, so that code built for one
// instruction set can never stand in for another's at link time.
#include "repositories/content/m3u_scan.h"

#include <cstring>
#if defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr char markText[] = "#EXTINF:-";
constexpr long markSize = sizeof(markText) - 1;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A text of up to 8 bytes known at compile time, as a template argument.
template <size_t N> struct Literal
{
    static constexpr size_t size = N - 1;
    static_assert(size <= 8);

    constexpr Literal(const char (&text)[N])
    {
        for (size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }

    // The bytes as a little-endian word, as a load of them reads.
    constexpr uint64_t word() const
    {
        uint64_t out = 0;
        for (size_t i = 0; i < size; ++i)
            out |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
        return out;
    }

    char bytes[N]{};
};

// `literal` at `p`, reading nothing at or past `end`.
template <Literal literal> bool literalAt(const char *p, const char *end)
{
    constexpr size_t size = decltype(literal)::size;
    if (end - p >= 8) {
        uint64_t have;
        std::memcpy(&have, p, sizeof have);
        constexpr uint64_t keep = size == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * size)) - 1;
        return (have & keep) == literal.word();
    }
    if (end - p < static_cast<long>(size))
        return false;
    for (size_t i = 0; i < size; ++i) {
        if (p[i] != literal.bytes[i])
            return false;
    }
    return true;
}

bool isMarkAt(const char *p, const char *end)
{
    return end - p > markSize && literalAt<"#EXTINF:">(p, end) && p[8] == '-' && isDigit(p[markSize]);
}

const char *nextEntryMark(const char *from, const char *end)
{
    while (from < end) {
        const void *hit = memmem(from, static_cast<size_t>(end - from), markText, markSize);
        if (!hit)
            return end;
        const char *p = static_cast<const char *>(hit);
        if (isMarkAt(p, end))
            return p;
        from = p + 1;
    }
    return end;
}

// `Width` bytes from `p` and the one after them, copied into zeroed space when the text ends
// sooner, so that every load stays inside the text. No byte the scans look for is zero.
template <int Width> class Window
{
public:
    Window(const char *p, const char *end)
    {
        if (end - p > Width) {
            m_bytes = p;
        } else {
            const size_t left = static_cast<size_t>(end - p);
            std::memcpy(m_padded, p, left);
            std::memset(m_padded + left, 0, sizeof m_padded - left);
            m_bytes = m_padded;
        }
    }
    Window(const Window &) = delete;
    Window &operator=(const Window &) = delete;

    const char *bytes() const { return m_bytes; }

private:
    alignas(32) char m_padded[Width + 32];
    const char *m_bytes;
};

// Bit i of each mask stands for byte i of a window.
struct LineMasks
{
    uint64_t quotes{0};
    uint64_t equals{0};
    uint64_t stops{0}; // line feeds and "#"
};

// Where an address line ends ("\n", "#"), the bytes that may start a classifying marker:
// "/m" ("/movie/"), "/s" ("/series/"), "vo" ("vod") and "=m" ("=movie"), and the "|" that may
// start a header suffix.
struct AddressMasks
{
    uint64_t stops{0};
    uint64_t markers{0};
    uint64_t pipes{0};
};

#if defined(__AVX2__)
constexpr int vectorSize = 32;
using Vector = __m256i;
Vector load(const char *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
Vector equal(Vector bytes, char c)
{
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}
Vector either(Vector a, Vector b)
{
    return _mm256_or_si256(a, b);
}
Vector both(Vector a, Vector b)
{
    return _mm256_and_si256(a, b);
}
uint64_t bitsOf(Vector hits, int chunk)
{
    return uint64_t(uint32_t(_mm256_movemask_epi8(hits))) << (vectorSize * chunk);
}
#elif defined(__SSE2__)
constexpr int vectorSize = 16;
using Vector = __m128i;
Vector load(const char *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
Vector equal(Vector bytes, char c)
{
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}
Vector either(Vector a, Vector b)
{
    return _mm_or_si128(a, b);
}
Vector both(Vector a, Vector b)
{
    return _mm_and_si128(a, b);
}
uint64_t bitsOf(Vector hits, int chunk)
{
    return uint64_t(uint32_t(_mm_movemask_epi8(hits))) << (vectorSize * chunk);
}
#endif

template <int Width> LineMasks lineMasks(const char *p)
{
    LineMasks out;
#if defined(__AVX2__) || defined(__SSE2__)
    for (int i = 0; i < Width / vectorSize; ++i) {
        const Vector bytes = load(p + vectorSize * i);
        out.quotes |= bitsOf(equal(bytes, '"'), i);
        out.equals |= bitsOf(equal(bytes, '='), i);
        out.stops |= bitsOf(either(equal(bytes, '\n'), equal(bytes, '#')), i);
    }
#else
    for (int i = 0; i < Width; ++i) {
        out.quotes |= uint64_t(p[i] == '"') << i;
        out.equals |= uint64_t(p[i] == '=') << i;
        out.stops |= uint64_t(p[i] == '\n' || p[i] == '#') << i;
    }
#endif
    return out;
}

template <int Width> AddressMasks addressMasks(const char *p)
{
    AddressMasks out;
#if defined(__AVX2__) || defined(__SSE2__)
    for (int i = 0; i < Width / vectorSize; ++i) {
        const Vector bytes = load(p + vectorSize * i);
        const Vector next = load(p + vectorSize * i + 1);
        const Vector m = equal(next, 'm');
        const Vector slash = both(equal(bytes, '/'), either(m, equal(next, 's')));
        const Vector vo = both(equal(bytes, 'v'), equal(next, 'o'));
        const Vector equalsM = both(equal(bytes, '='), m);
        out.stops |= bitsOf(either(equal(bytes, '\n'), equal(bytes, '#')), i);
        out.markers |= bitsOf(either(slash, either(vo, equalsM)), i);
        out.pipes |= bitsOf(equal(bytes, '|'), i);
    }
#else
    for (int i = 0; i < Width; ++i) {
        const char c = p[i];
        const char n = p[i + 1];
        out.stops |= uint64_t(c == '\n' || c == '#') << i;
        out.pipes |= uint64_t(c == '|') << i;
        out.markers |=
            uint64_t((c == '/' && (n == 'm' || n == 's')) || (c == 'v' && n == 'o') || (c == '=' && n == 'm'))
            << i;
    }
#endif
    return out;
}

int lowestBit(uint64_t bits)
{
    return __builtin_ctzll(bits);
}

// Bits below bit `bit` (all of them from 64 on).
uint64_t below(int bit)
{
    return bit >= 64 ? ~uint64_t(0) : (uint64_t(1) << bit) - 1;
}

// The bit of the first stop that ends a line, a line feed or an entry mark, or 64 when the
// window holds neither; `isFeed` tells which it was.
int lineStop(uint64_t stops, const char *window, const char *end, bool &isFeed)
{
    for (; stops; stops &= stops - 1) {
        const int bit = lowestBit(stops);
        const char *c = window + bit;
        if (*c == '\n') {
            isFeed = true;
            return bit;
        }
        if (isMarkAt(c, end)) {
            isFeed = false;
            return bit;
        }
    }
    return 64;
}

// The attribute whose opening `name="` ends with the double quote at `quote` (an "=" is known
// to precede it), if any.
int attributeOpenedAt(const char *quote, const char *lineStart)
{
    if (quote - lineStart < 9)
        return -1;
    if (literalAt<"tvg-name">(quote - 9, quote))
        return M3uScannedEntry::name;
    if (literalAt<"tvg-logo">(quote - 9, quote))
        return M3uScannedEntry::logo;
    if (quote - lineStart >= 12 && literalAt<"group-ti">(quote - 12, quote) &&
        literalAt<"tle">(quote - 4, quote))
        return M3uScannedEntry::group;
    return -1;
}

// The #EXTINF line after the mark: where it ends and its attribute values.
void scanFirstLine(const char *text, const char *line, const char *end, M3uScannedEntry &out)
{
    constexpr int width = 64;
    const char *open[M3uScannedEntry::valueCount]{};
    int pending = -1;         // the attribute whose value runs on past the last window
    uint64_t equalsCarry = 0; // an "=" in the last byte of the last window
    const auto setValue = [&](int which, const char *close) {
        out.value[which] = static_cast<uint32_t>(open[which] - text);
        out.valueSize[which] = static_cast<uint32_t>(close - open[which]);
    };
    for (const char *window = line; window < end; window += width) {
        const Window<width> bytes(window, end);
        const LineMasks masks = lineMasks<width>(bytes.bytes());
        bool isFeed = false;
        const int stop = lineStop(masks.stops, window, end, isFeed);
        const uint64_t quotes = masks.quotes & below(stop);
        if (pending >= 0 && quotes) {
            setValue(pending, window + lowestBit(quotes));
            pending = -1;
        }
        // Openings are the quotes right after an "="; a value runs to the next quote.
        for (uint64_t bits = quotes & ((masks.equals << 1) | equalsCarry); bits; bits &= bits - 1) {
            const int bit = lowestBit(bits);
            const int opened = attributeOpenedAt(window + bit, line);
            if (opened < 0 || open[opened])
                continue;
            open[opened] = window + bit + 1;
            const uint64_t after = quotes & ~below(bit + 1);
            if (after)
                setValue(opened, window + lowestBit(after));
            else
                pending = opened;
        }
        equalsCarry = masks.equals >> 63;
        if (stop < width) {
            out.lineEnd = static_cast<uint32_t>(window + stop - text);
            if (isFeed)
                out.flags |= M3uScannedEntry::lineComplete;
            return;
        }
    }
    out.lineEnd = static_cast<uint32_t>(end - text);
}

bool isLetterOrDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A "vod" at `c` marks a movie only as a word of its own (no letter or digit beside it) in the
// path or query of the line's address: hosts such as "vod.example.tv" and paths such as
// "/starvod/" serve live channels as well. The host runs from the first "://" to the next "/"
// or "?"; a line without "://" has its path from its first "/" or "?" on.
bool vodWordAt(const char *c, const char *line, const char *end)
{
    if (!literalAt<"vod">(c, end))
        return false;
    if ((c > line && isLetterOrDigit(c[-1])) || (end - c > 3 && isLetterOrDigit(c[3])))
        return false;
    const void *scheme = memmem(line, static_cast<size_t>(c - line), "://", 3);
    const char *host = scheme ? static_cast<const char *>(scheme) + 3 : line;
    for (const char *p = host; p < c; ++p) {
        if (*p == '/' || *p == '?')
            return true;
    }
    return false;
}

// A line of stream options between the #EXTINF line and the address: "#EXTVLCOPT:",
// "#EXTHTTP:" or "#KODIPROP:".
bool isOptionLineAt(const char *p, const char *end)
{
    if (p >= end || *p != '#')
        return false;
    return (literalAt<"#EXTVLCO">(p, end) && literalAt<"PT:">(p + 8, end)) ||
           (literalAt<"#EXTHTTP">(p, end) && literalAt<":">(p + 8, end)) ||
           (literalAt<"#KODIPRO">(p, end) && literalAt<"P:">(p + 8, end));
}

// Past the option lines that start at `line`: the start of the address line, or the entry mark
// or end of text that cuts an option line short.
const char *skipOptionLines(const char *line, const char *end)
{
    while (isOptionLineAt(line, end)) {
        const void *feed = std::memchr(line, '\n', static_cast<size_t>(end - line));
        const char *lineEnd = feed ? static_cast<const char *>(feed) : end;
        const char *mark = nextEntryMark(line, lineEnd);
        if (mark != lineEnd || !feed)
            return mark;
        line = lineEnd + 1;
    }
    return line;
}

// A "|" followed by a header name and "=" starts the header suffix of an address
// ("|User-Agent=...&Referer=..."); any other "|" belongs to the address.
bool headerSuffixAt(const char *pipe, const char *end)
{
    const char *p = pipe + 1;
    while (p < end && (isLetterOrDigit(*p) || *p == '-' || *p == '_'))
        ++p;
    return p > pipe + 1 && p < end && *p == '=';
}

// The address line after the #EXTINF line and its option lines: its text (without a header
// suffix), its markers and where the next entry starts.
const char *scanAddressLine(const char *text, const char *line, const char *end, M3uScannedEntry &out)
{
    // Addresses are short: narrow windows read little of the next entry.
    constexpr int width = 32;
    const char *lineEnd = end;
    const char *suffix = nullptr;
    bool isFeed = false;
    bool movie = false;
    bool series = false;
    for (const char *window = line; window < end; window += width) {
        const Window<width> bytes(window, end);
        const AddressMasks masks = addressMasks<width>(bytes.bytes());
        const int stop = lineStop(masks.stops, window, end, isFeed);
        int addressStop = suffix ? 0 : stop;
        for (uint64_t bits = masks.pipes & below(addressStop); bits; bits &= bits - 1) {
            const int bit = lowestBit(bits);
            if (headerSuffixAt(window + bit, end)) {
                suffix = window + bit;
                addressStop = bit;
                break;
            }
        }
        // No marker holds a line feed, a "#" or a "|": one that starts in the address lies in it.
        for (uint64_t bits = masks.markers & below(addressStop); bits; bits &= bits - 1) {
            const char *c = window + lowestBit(bits);
            movie |= literalAt<"/movie/">(c, end) || vodWordAt(c, line, end) || literalAt<"=movie">(c, end);
            series |= literalAt<"/series/">(c, end);
        }
        if (stop < width) {
            lineEnd = window + stop;
            break;
        }
    }
    const char *textEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    if (suffix && suffix < textEnd)
        textEnd = suffix;
    out.address = static_cast<uint32_t>(line - text);
    out.addressSize = static_cast<uint32_t>(textEnd - line);
    out.flags |= (movie ? M3uScannedEntry::movie : 0) | (series ? M3uScannedEntry::series : 0);
    if (!isFeed)
        return lineEnd;
    if (isMarkAt(lineEnd + 1, end))
        return lineEnd + 1;
    return nextEntryMark(lineEnd + 1, end);
}

} // namespace

size_t QEV_M3U_SCAN_FUNCTION(const char *text, const char *from, const char *end, M3uScannedEntry *out,
                             size_t capacity, const char **next)
{
    size_t count = 0;
    while (from < end && count < capacity) {
        M3uScannedEntry &entry = out[count++];
        entry = M3uScannedEntry{};
        const char *line = from + markSize + 1;
        entry.line = static_cast<uint32_t>(line - text);
        scanFirstLine(text, line, end, entry);
        const char *lineEnd = text + entry.lineEnd;
        from = entry.flags & M3uScannedEntry::lineComplete
                   ? scanAddressLine(text, skipOptionLines(lineEnd + 1, end), end, entry)
                   : lineEnd;
    }
    *next = from;
    return count;
}
