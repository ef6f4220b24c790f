// The list readers for the processor the build targets, and the choice between them and the
// AVX2 ones.
#include "repositories/content/xtream_lists.h"

#include <simdjson.h>

#define QEV_XTREAM_ONDEMAND simdjson::ondemand
#define QEV_XTREAM_LISTS_FUNCTION baselineListReaders
#include "repositories/content/xtream_lists_impl.h"

namespace XtreamClient {

const ListReaders &listReaders()
{
    static const ListReaders &picked = [&]() -> const ListReaders & {
        if (const ListReaders *avx2 = avx2ListReaders())
            return *avx2;
        return baselineListReaders();
    }();
    return picked;
}

} // namespace XtreamClient
