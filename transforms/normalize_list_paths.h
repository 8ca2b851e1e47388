// The two ways of normalising a list, side by side: normalize_list() takes the fastest one the
// build has. Both give the same result for every line; they are declared here so that the
// tests and microbenchmarks can run each of them.
#pragma once

#include "transforms/transforms.h"

#include <cstddef>

/// Lines longer than this go the portable way in the vector forms; the pipeline never hands on
/// one.
constexpr size_t MAX_VECTOR_LINE = 4096 + 16;

/// A vector form in place, by way of a copy of the line with room past its end and a scratch
/// buffer: the vector forms load past the line and store past their write position.
size_t normalize_through_copy(char *line, size_t length,
                              size_t (*normalize_into)(const char *, size_t, char *));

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

#if defined(__x86_64__) && defined(__GNUC__)
#define CFGFILTER_HAVE_AVX2_FORM 1
/// Sixty-four bytes at a time with no branch on the bytes: which separators leave a comma is
/// worked out from bit masks, and the kept bytes are packed by shuffles. Only where
/// have_avx2_normalize() says the processor can.
size_t normalize_list_avx2(char *line, size_t length);

/// The same, written at `out`, as normalize_list_sse2_into().
size_t normalize_list_avx2_into(const char *line, size_t length, char *out);

/// The record value of a line (see record_value), for processors where have_avx2_normalize().
record_value record_value_avx2_into(const char *line, size_t available, size_t longest, char *out);

/// write_records() for processors where have_avx2_normalize().
record_batch write_records_avx2(const char *bytes, size_t available, size_t longest,
                                const record_format &format, char *out, size_t room);

bool have_avx2_normalize();
#endif

/// The record value of a line (see record_value) by way of strip_comment() and
/// normalize_list_portable().
record_value record_value_portable_into(const char *line, size_t available, size_t longest,
                                        char *out);

/// write_records() by way of record_value_portable_into().
record_batch write_records_portable(const char *bytes, size_t available, size_t longest,
                                    const record_format &format, char *out, size_t room);
