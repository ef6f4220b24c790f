// The list readers for processors with AVX2.
//
// simdjson 3.0 builds its On-Demand reader only for the implementation the compiler targets,
// which for a build that runs on any x86-64 is the portable one without SIMD. Here the
// On-Demand part of the header is read a second time for its AVX2 ("haswell") implementation,
// inside a region of functions compiled for AVX2, and the readers are built in that region.
// Everything else (the standard library, Qt, the rest of simdjson, the records) is read before
// the region opens, so its inline functions stay compiled for the baseline and no AVX2 copy of
// them can stand in for the baseline one at link time. What the region defines has internal
// linkage or a name of its own: the On-Demand namespace and the one free function of that part
// are renamed for the second reading.
#include "repositories/content/xtream_lists.h"

// Everything xtream_lists_impl.h includes, read for the baseline.
#include "models/model_error.h"
#include "shared/utils/logging.h"

#include <QLocale>
#include <QtAlgorithms>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <simdjson.h>

#if (defined(__GNUC__) || defined(__clang__)) && SIMDJSON_IMPLEMENTATION_HASWELL &&                          \
    !SIMDJSON_CAN_ALWAYS_RUN_HASWELL
#define QEV_XTREAM_AVX2_READERS 1
#endif

#ifdef QEV_XTREAM_AVX2_READERS

static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0,
              "the second reading of simdjson.h below follows the layout of simdjson 3.0");

// The implementation declares part of its On-Demand namespace itself; the renamed namespace
// sees it too.
namespace simdjson::haswell::qev_haswell_ondemand {
using simdjson::haswell::ondemand::number_type;
} // namespace simdjson::haswell::qev_haswell_ondemand

#undef SIMDJSON_H
#undef SIMDJSON_BUILTIN_H
#undef SIMDJSON_BUILTIN_IMPLEMENTATION
#define SIMDJSON_BUILTIN_IMPLEMENTATION haswell
#define builtin qev_haswell_builtin
#define ondemand qev_haswell_ondemand
#define trim qev_haswell_trim
// Library templates read before the region (std::pair under the On-Demand field) stay built for
// the baseline and cannot inline region code by force; the compiler chooses what to inline.
#pragma push_macro("simdjson_inline")
#undef simdjson_inline
#define simdjson_inline inline
SIMDJSON_TARGET_HASWELL
#include <simdjson.h>
#pragma pop_macro("simdjson_inline")
#undef trim
#undef ondemand
#undef builtin

#define QEV_XTREAM_ONDEMAND simdjson::haswell::qev_haswell_ondemand
#define QEV_XTREAM_LISTS_FUNCTION haswellListReaders
#include "repositories/content/xtream_lists_impl.h"
SIMDJSON_UNTARGET_HASWELL

namespace XtreamClient {

const ListReaders *avx2ListReaders()
{
    static const bool runs = [] {
        // simdjson's check reads the processor's features; the compiler's also asks whether the
        // system saves the AVX registers.
        const simdjson::implementation *haswell = simdjson::get_available_implementations()["haswell"];
        return haswell && haswell->supported_by_runtime_system() && __builtin_cpu_supports("avx2") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("pclmul");
    }();
    return runs ? &haswellListReaders() : nullptr;
}

} // namespace XtreamClient

#else

namespace XtreamClient {

const ListReaders *avx2ListReaders()
{
    return nullptr;
}

} // namespace XtreamClient

#endif
