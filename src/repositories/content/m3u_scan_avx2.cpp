// The entry scan for processors with AVX2. The build compiles this file alone with -mavx2
// where the compiler targets x86-64; elsewhere there is no such scanner.
#include "repositories/content/m3u_scan.h"

#if defined(__AVX2__)
#define QEV_M3U_SCAN_FUNCTION m3uScanEntriesAvx2
#include "repositories/content/m3u_scan_impl.h"

M3uEntryScanner m3uAvx2Scanner()
{
    return &m3uScanEntriesAvx2;
}
#else
M3uEntryScanner m3uAvx2Scanner()
{
    return nullptr;
}
#endif
