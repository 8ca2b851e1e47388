// Comment stripping over runs of whole lines in the read buffer, in one pass that builds the
// output where it is to go. A line with a comment or blanks before its newline is settled from
// the masks of its block, so that no line takes a call of its own; the lines the pass cannot
// settle are left to the line-by-line way.
#pragma once

#include "pipeline/unchanged_lines.h"

#include <cstddef>
#include <cstdint>

/// Bytes past the end of its input that strip_lines() may read, and past the end of what it
/// builds that it may write.
constexpr size_t STRIP_ROOM = 64;

struct stripped_run {
    size_t taken;   // bytes of whole lines read
    size_t written; // the bytes they became
    uint64_t lines; // how many lines those are
};

/// Strips the comments and trailing blanks of the whole lines at the front of `bytes` into
/// `out`, which has room for length + STRIP_ROOM bytes and does not overlap them; the
/// STRIP_ROOM bytes after the input must be readable. Each line comes out as the stages would
/// write it, with its newline. Stops before the last bytes when they have no newline, before an
/// over-long line, and before a line that may open a directive the rules screen for;
/// read_line() takes over there.
stripped_run strip_lines(const char *bytes, size_t length, char *out, const unchanged_rules &rules);

/// The same, without the AVX2 classification that strip_lines() takes where the processor has
/// it; so that the tests can hold the two equal.
stripped_run strip_lines_baseline(const char *bytes, size_t length, char *out,
                                  const unchanged_rules &rules);
