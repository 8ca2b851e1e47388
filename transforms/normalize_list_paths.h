// The two ways of normalising a list, side by side: normalize_list() takes the fastest one the
// build has. Both give the same result for every line; they are declared here so that the
// tests and microbenchmarks can run each of them.
#pragma once

#include <cstddef>

/// One byte at a time; builds for any machine.
size_t normalize_list_portable(char *line, size_t length);

#if defined(__SSE2__)
#define CFGFILTER_HAVE_SSE2 1
/// Sixteen bytes at a time: runs of ordinary bytes are found with vector compares and copied
/// whole; only the separators and brackets between them go through the byte rules.
size_t normalize_list_sse2(char *line, size_t length);

/// The same, written at `out`, which has room for length + NORMALIZE_ROOM bytes; the
/// NORMALIZE_ROOM bytes after the line are loaded but do not count.
size_t normalize_list_sse2_into(const char *line, size_t length, char *out);
#endif
