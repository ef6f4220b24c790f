// Builds the portable entry scan under its exported name, then picks once per process between it
// and the AVX2 scanner when that was built and the processor supports it.
#define QEV_M3U_SCAN_FUNCTION m3uScanEntriesBaseline
#include "repositories/content/m3u_scan_impl.h"

const char *m3uNextEntryMark(const char *from, const char *end)
{
    return nextEntryMark(from, end);
}

M3uEntryScanner m3uEntryScanner()
{
    static const M3uEntryScanner picked = [] {
        const M3uEntryScanner avx2 = m3uAvx2Scanner();
#if defined(__x86_64__) || defined(__i386__)
        if (avx2 && __builtin_cpu_supports("avx2"))
            return avx2;
#endif
        return M3uEntryScanner(&m3uScanEntriesBaseline);
    }();
    return picked;
}
