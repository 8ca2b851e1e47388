// Dropping bytes from every processor's caches once the writer thread has written them out. The
// writer reads each buffer as the system copies it out, and the program's thread then fills the
// buffer again: each of its lines must then be taken back from the caches of the writer's
// processor, which, where the two processors stand far apart, is slower than memory and has been
// seen to double the time of the passes. A buffer dropped from the caches once written comes
// back from memory instead.
#pragma once

#include <cstddef>

/// The size of the lines that evict_from_caches() drops, one instruction each: that of every x86
/// processor that can drop them without waiting.
constexpr size_t EVICTED_LINE_SIZE = 64;

/// Whether the processor drops lines from the caches without waiting for each, which is what
/// makes it worth doing: x86 with CLFLUSHOPT. Elsewhere evict_from_caches() must not be called.
bool cache_eviction_available();

/// Writes back and drops from every processor's caches the lines that hold the `length` bytes at
/// `bytes`, which keep their contents. Only where cache_eviction_available().
void evict_from_caches(const char *bytes, size_t length);
