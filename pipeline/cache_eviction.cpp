#include "pipeline/cache_eviction.h"

#include "pipeline/cpu_features.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace {

// Every x86 processor that has CLFLUSHOPT has lines of this size.
constexpr uintptr_t CACHE_LINE_SIZE = 64;

} // namespace

bool cache_eviction_available()
{
    return cpu_has_features("clflushopt");
}

// Each line holding one of the bytes, from the one that holds the first to the one that holds
// the last, and no other: the line after the last byte may lie on a page that cannot be read.
[[gnu::target("clflushopt")]] void evict_from_caches(const char *bytes, size_t length)
{
    if (length == 0) {
        return;
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t last = first + (length - 1);
    for (uintptr_t line = first - first % CACHE_LINE_SIZE; line <= last; line += CACHE_LINE_SIZE) {
        _mm_clflushopt(reinterpret_cast<void *>(line)); // NOLINT(performance-no-int-to-ptr)
    }
}

#else

bool cache_eviction_available()
{
    return false;
}

void evict_from_caches(const char * /*bytes*/, size_t /*length*/) {}

#endif
