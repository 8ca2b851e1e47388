// Finds where a run of input lines will leave the line stages exactly as it came in, so that
// the run can be written with one copy instead of line by line. The test is conservative: a
// line it cannot clear at a glance ends the run and goes the line-by-line way, which decides
// exactly what happens to it.
#pragma once

#include <cstddef>
#include <cstdint>

struct unchanged_rules {
    bool strip_comments;        // a "#" or a blank before the newline changes a line
    bool blank_file_directives; // a line that may open "file" can change
    bool screen_directives;     // a line that may open "delete" or "adjust" can change
};

/// A scan over the bytes a reader holds, which begin a line. It keeps the masks of the block it
/// is in, so that it goes on after a changed line without looking at any byte twice.
struct line_scan {
    const char *bytes;
    size_t length;
    unchanged_rules rules;
    size_t line_start;    // the first byte not yet handed out
    size_t block_start;   // of the block in hand, or of the next one when there is none
    bool have_block;      // the masks below are those of the block in hand
    uint64_t newlines;    // of the block in hand
    uint64_t changing;    // bytes of the block in hand that change their line
    uint64_t live;        // the bits of the block in hand not yet handed out
    uint64_t carry_start; // 1 when the next block begins a line
    uint64_t carry_blank; // 1 when the byte before the next block is a blank
};

struct scan_step {
    size_t unchanged;    // bytes of whole lines that the stages leave as they are
    uint64_t lines;      // how many lines those are
    size_t changed;      // the next line, with its newline, which the stages change; 0 when the
                         // scan has to stop before the next line
    size_t first_change; // where in that line the first byte is that changes it
};

/// Starts a scan over bytes that begin a line.
line_scan scan_start(const char *bytes, size_t length, const unchanged_rules &rules);

/// Takes the run of unchanged lines from where the scan stands, then the changed line after it
/// if the scan sees it whole. The scan stops before a line that it does not see whole (the last
/// bytes, without a newline) and before an over-long line; read_line() takes over there.
scan_step scan_next(line_scan &scan);

/// The same, without the AVX2 form of the scan that scan_next() takes where the processor has
/// it; so that the tests can hold the two equal.
scan_step scan_next_baseline(line_scan &scan);

/// Masks of one block of up to 64 bytes: bit i stands for byte i.
struct block_masks {
    uint64_t newline;
    uint64_t hash;    // "#"; only with strip_comments
    uint64_t blank;   // space or tab; only with strip_comments
    uint64_t initial; // first letters of the directives screened for
};

/// The portable classification, for any count of up to 64 bytes.
block_masks classify_block_portable(const char *bytes, size_t count, const unchanged_rules &rules);

#if defined(__SSE2__)
/// The same for exactly 64 bytes, sixteen at a time.
block_masks classify_block_sse2(const char *bytes, const unchanged_rules &rules);
#endif

#if defined(__x86_64__) && defined(__GNUC__)
/// The same, 32 at a time; only where the processor has AVX2.
block_masks classify_block_avx2(const char *bytes, const unchanged_rules &rules);
#endif
