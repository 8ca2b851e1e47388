#include "pipeline/cache_eviction.h"

#include "pipeline/cpu_features.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

// What the eviction is compiled for, and what the processor must have for it to run.
#define EVICTION_NEEDS "clflushopt"

bool cache_eviction_available()
{
    return cpu_has_features(EVICTION_NEEDS);
}

// Each line holding one of the bytes, from the one that holds the first to the one that holds
// the last, and no other: the line after the last byte may lie on a page that cannot be read.
[[gnu::target(EVICTION_NEEDS)]] void evict_from_caches(const char *bytes, size_t length)
{
    if (length == 0) {
        return;
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t last = first + (length - 1);
    for (uintptr_t line = first - first % EVICTED_LINE_SIZE; line <= last;
         line += EVICTED_LINE_SIZE) {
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
