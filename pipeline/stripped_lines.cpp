#include "pipeline/stripped_lines.h"

#include "pipeline/block_classify.h"
#include "pipeline/reader.h"
#include "transforms/blank.h"

namespace {

// Where the pass stands. Each block is copied out as it is taken up, in pieces between the
// cuts; a cut that reaches back into a block already copied takes back what it gave.
struct strip_cursor {
    size_t block;          // the block in hand
    size_t line_start;     // of the line in progress when the block was taken up
    size_t pending;        // the first byte of the block in hand to keep that is not yet copied
    char *at;              // where the next byte copied goes
    size_t copied;         // the input byte that `at` stands for
    uint64_t lines;        // lines taken
    uint64_t carry_start;  // 1 when the block in hand begins a line
    uint64_t carry_blank;  // 1 when the byte before the block in hand is a blank
    bool in_comment;       // the line in progress has a comment that runs into this block
    char *comment_line_at; // where the output of that line begins
};

// The blocks before the last are whole; only the last may be short.
template <bool avx2, bool whole>
[[gnu::always_inline]] inline block_masks masks_at(const char *bytes, size_t block, size_t length,
                                                   const unchanged_rules &rules)
{
    if (whole) {
        return avx2 ? classify_avx2(bytes + block, rules)
                    : classify_block(bytes + block, BLOCK_SIZE, rules);
    }
    return classify_block(bytes + block, length - block, rules);
}

// One of two values, without a branch: for choices that follow the text, which the processor
// cannot foretell.
[[gnu::always_inline]] inline size_t choose(bool condition, size_t if_true, size_t if_false)
{
    const size_t mask = 0 - static_cast<size_t>(condition);
    return (if_true & mask) | (if_false & ~mask);
}

// With AVX2 comes POPCNT; without, the bits are counted in the register.
template <bool avx2> [[gnu::always_inline]] inline uint64_t count_lines(uint64_t newlines)
{
    return avx2 ? static_cast<unsigned>(__builtin_popcountll(newlines)) : count_bits(newlines);
}

// Copies the kept bytes from `pending` up to `end`, which may lie before it when a cut takes
// back bytes copied before. The 64 bytes from `pending` are copied whatever the count, both
// ends having room for them, so that no copy takes a branch on its length.
[[gnu::always_inline]] inline void copy_kept(const char *bytes, strip_cursor &cursor, size_t end)
{
    memcpy(cursor.at, bytes + cursor.pending, 32);
    memcpy(cursor.at + 32, bytes + cursor.pending + 32, 32);
    cursor.at += static_cast<ptrdiff_t>(end) - static_cast<ptrdiff_t>(cursor.pending);
    cursor.copied = end;
}

// Where the blanks before the byte `bit` of the block begin, not before the line's start; a
// run of blanks from an earlier block is followed back byte by byte.
[[gnu::always_inline]] inline size_t blanks_before(const char *bytes, const strip_cursor &cursor,
                                                   uint64_t blank, unsigned bit, size_t start)
{
    const size_t block = cursor.block;
    const bool starts_here = start >= block;
    const uint64_t in_line = starts_here ? ~bits_below(start - block) : ~uint64_t{0};
    const uint64_t kept = ~blank & bits_below(bit) & in_line;
    const size_t after_kept = block + 64 - static_cast<size_t>(__builtin_clzll(kept | 1U));
    size_t end = choose(kept != 0, after_kept, choose(starts_here, start, block));
    if (end == block && !starts_here) { // a kept byte is never the last of a block
        while (end > start && is_blank(bytes[end - 1])) {
            end--;
        }
    }
    return end;
}

// What is left of a comment: nothing in the first column, else "#", with a space in front
// when only blanks came before it. The bytes are written whatever the event, and count only
// for a comment.
[[gnu::always_inline]] inline char *write_marker(char *at, bool comment, size_t start,
                                                 size_t kept_end, size_t hash)
{
    const bool after_blanks = kept_end == start;
    at[0] = after_blanks ? ' ' : '#';
    at[1] = '#';
    return at + choose(comment && hash != start, after_blanks ? 2 : 1, 0);
}

// The bits above `bit`.
[[gnu::always_inline]] inline uint64_t bits_from(unsigned bit)
{
    return ~uint64_t{0} << bit << 1U;
}

// Settles the changed lines of the block in hand from its masks: a cut of the blanks before a
// newline, or of a comment with the blanks before it. False when a line that may open a
// directive stops the pass; the cursor then stands at that line.
template <bool avx2>
[[gnu::always_inline]] inline bool settle_block(const char *bytes, strip_cursor &cursor,
                                                const block_masks &masks, uint64_t changing,
                                                uint64_t stops, uint64_t live)
{
    const uint64_t newlines = masks.newline;
    for (uint64_t events = (changing | stops) & live; events != 0;
         events = (changing | stops) & live) {
        const auto bit = static_cast<unsigned>(__builtin_ctzll(events));
        const uint64_t ended = newlines & bits_below(bit);
        // The line begins after the last newline before the event, or before the block.
        const size_t after_newline =
            cursor.block + 64 - static_cast<size_t>(__builtin_clzll(ended | 1U));
        const size_t start = ended != 0 ? after_newline : cursor.line_start;
        if ((stops >> bit & 1U) != 0) {
            cursor.lines += count_lines<avx2>(ended);
            cursor.line_start = start;
            copy_kept(bytes, cursor, start);
            return false;
        }
        const size_t cut = blanks_before(bytes, cursor, masks.blank, bit, start);
        copy_kept(bytes, cursor, cut);
        // A newline ends the cut at itself; a comment runs on to the next newline, if the
        // block has one.
        const bool comment = (masks.hash >> bit & 1U) != 0;
        cursor.comment_line_at = cursor.at - (cut - start);
        cursor.at = write_marker(cursor.at, comment, start, cut, cursor.block + bit);
        const uint64_t after = newlines & ~bits_below(bit);
        if (after == 0) {
            cursor.in_comment = true;
            return true;
        }
        const auto end = static_cast<unsigned>(__builtin_ctzll(after));
        cursor.pending = cursor.block + end;
        live = bits_from(end);
    }
    return true;
}

// Takes up one block; false when the pass stops in it.
template <bool avx2, bool whole>
[[gnu::always_inline]] inline bool strip_block(const char *bytes, size_t length,
                                               strip_cursor &cursor, const unchanged_rules &rules)
{
    const size_t block = cursor.block;
    const block_masks masks = masks_at<avx2, whole>(bytes, block, length, rules);
    const uint64_t newlines = masks.newline;
    // Without a newline, 63 stands for the first: the line is over-long once 64 more bytes
    // would take it past the limit, which the test then still tells in time.
    const auto first = static_cast<unsigned>(__builtin_ctzll(newlines | uint64_t{1} << 63U));
    // Only a line that began some 4 KiB before can be over-long here: that is tested first,
    // without waiting for the masks.
    if (block + BLOCK_SIZE + 1 - cursor.line_start > MAX_LINE_LENGTH &&
        block + first + 1 - cursor.line_start > MAX_LINE_LENGTH) {
        return false; // over-long, or the last bytes without a newline
    }
    uint64_t live = ~uint64_t{0};
    cursor.pending = block;
    if (cursor.in_comment) {
        live = newlines != 0 ? bits_from(first) : 0;
        cursor.pending = block + first;
        cursor.in_comment = newlines == 0;
    }
    if (live != 0) {
        const uint64_t line_starts = newlines << 1U | cursor.carry_start;
        const uint64_t changing =
            masks.hash | (newlines & (masks.blank << 1U | cursor.carry_blank));
        const uint64_t stops =
            directive_openers(bytes + block, length - block, masks, line_starts, rules);
        if (!settle_block<avx2>(bytes, cursor, masks, changing, stops, live)) {
            return false;
        }
    }
    if (!cursor.in_comment) {
        copy_kept(bytes, cursor, block + BLOCK_SIZE);
    }
    cursor.lines += count_lines<avx2>(newlines);
    cursor.line_start = newlines != 0 ? block + 64 - static_cast<size_t>(__builtin_clzll(newlines))
                                      : cursor.line_start;
    cursor.carry_start = newlines >> 63U;
    cursor.carry_blank = masks.blank >> 63U;
    cursor.block += BLOCK_SIZE;
    return true;
}

// Without directives to screen for, the rules are known here, and the compiler drops the
// masks and the tests they would take.
template <bool avx2, bool screening>
[[gnu::always_inline]] inline stripped_run strip_all(const char *bytes, size_t length, char *out,
                                                     const unchanged_rules &given)
{
    const unchanged_rules rules = {true, screening && given.blank_file_directives,
                                   screening && given.screen_directives};
    strip_cursor cursor = {0, 0, 0, out, 0, 0, 1, 0, false, out};
    bool going = true;
    while (going && cursor.block + BLOCK_SIZE <= length) {
        going = strip_block<avx2, true>(bytes, length, cursor, rules);
    }
    if (going && cursor.block < length) {
        strip_block<avx2, false>(bytes, length, cursor, rules);
    }
    // The pass stops before the line in progress, of which nothing may be written; what was
    // copied of it, and of the bytes past the input, is taken back.
    if (cursor.in_comment) {
        cursor.at = cursor.comment_line_at;
    } else {
        cursor.at -= cursor.copied - cursor.line_start;
    }
    return {cursor.line_start, static_cast<size_t>(cursor.at - out), cursor.lines};
}

bool screens_directives(const unchanged_rules &rules)
{
    return rules.blank_file_directives || rules.screen_directives;
}

#if defined(CFGFILTER_AVX2_SCAN)
[[gnu::target("avx2,popcnt")]] stripped_run strip_all_avx2(const char *bytes, size_t length,
                                                           char *out, const unchanged_rules &rules)
{
    return screens_directives(rules) ? strip_all<true, true>(bytes, length, out, rules)
                                     : strip_all<true, false>(bytes, length, out, rules);
}
#endif

} // namespace

stripped_run strip_lines_baseline(const char *bytes, size_t length, char *out,
                                  const unchanged_rules &rules)
{
    return screens_directives(rules) ? strip_all<false, true>(bytes, length, out, rules)
                                     : strip_all<false, false>(bytes, length, out, rules);
}

stripped_run strip_lines(const char *bytes, size_t length, char *out, const unchanged_rules &rules)
{
#if defined(CFGFILTER_AVX2_SCAN)
    if (have_avx2()) {
        return strip_all_avx2(bytes, length, out, rules);
    }
#endif
    return strip_lines_baseline(bytes, length, out, rules);
}
