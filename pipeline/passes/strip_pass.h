// -c: comment stripping over runs of whole lines straight into the output buffer, with -s and -F
// screening (see pipeline/passes.h).
#pragma once

#include "pipeline/passes/block.h"

namespace {

/// Where the strip pass stands. Each block is copied out as it is taken up, in pieces between
/// the cuts; a cut that reaches back into a block already copied takes back what it gave.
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

/// Copies the kept bytes from `pending` up to `end`, which may lie before it when a cut takes
/// back bytes copied before. The 64 bytes from `pending` are copied whatever the count, both
/// ends having room for them, so that no copy takes a branch on its length.
inline void copy_kept(const char *bytes, strip_cursor &cursor, size_t end)
{
    memcpy(cursor.at, bytes + cursor.pending, 32);
    memcpy(cursor.at + 32, bytes + cursor.pending + 32, 32);
    cursor.at += static_cast<ptrdiff_t>(end) - static_cast<ptrdiff_t>(cursor.pending);
    cursor.copied = end;
}

/// Where the blanks before the byte `bit` of the block begin, not before the line's start; a
/// run of blanks from an earlier block is followed back byte by byte.
inline size_t blanks_before(const char *bytes, const strip_cursor &cursor, uint64_t blank,
                            unsigned bit, size_t start)
{
    const size_t block = cursor.block;
    const bool starts_here = start >= block;
    const uint64_t in_line = starts_here ? ~bits_below(start - block) : ~uint64_t{0};
    const uint64_t kept = ~blank & bits_below(bit) & in_line;
    const size_t after_kept = block + width_of(kept | 1U);
    size_t end = choose(kept != 0, after_kept, choose(starts_here, start, block));
    if (end == block && !starts_here) { // a kept byte is never the last of a block
        while (end > start && is_blank(bytes[end - 1])) {
            end--;
        }
    }
    return end;
}

/// What is left of a comment: nothing in the first column, else "#", with a space in front
/// when only blanks came before it. The bytes are written whatever the event, and count only
/// for a comment.
inline char *write_marker(char *at, bool comment, size_t start, size_t kept_end, size_t hash)
{
    const bool after_blanks = kept_end == start;
    at[0] = after_blanks ? MARKER_LEAD : COMMENT;
    at[1] = COMMENT;
    return at + choose(comment && hash != start, after_blanks ? 2 : 1, 0);
}

/// Makes the cuts of the lines of the block in hand from its masks: of the blanks before a
/// newline, or of a comment with the blanks before it. `cut_starts` has the bytes that start a
/// cut (each "#", and each newline after a blank, whose cut reaches back over the blanks),
/// `directive_starts` the line starts that may open a directive, and `untaken` the bytes not yet
/// settled. False when a line that may open a directive stops the pass; the cursor then stands at
/// that line.
template <typename L>
[[gnu::always_inline]] inline bool cut_block_lines(const char *bytes, strip_cursor &cursor,
                                                   const block_masks &masks, uint64_t cut_starts,
                                                   uint64_t directive_starts, uint64_t untaken)
{
    const uint64_t newlines = masks.newline;
    for (uint64_t events = (cut_starts | directive_starts) & untaken; events != 0;
         events = (cut_starts | directive_starts) & untaken) {
        const unsigned bit = index_of_lowest(events);
        const uint64_t ended = newlines & bits_below(bit);
        // The line begins after the last newline before the event, or before the block.
        const size_t start =
            ended != 0 ? after_last_newline(cursor.block, ended) : cursor.line_start;
        if ((directive_starts >> bit & 1U) != 0) {
            cursor.lines += L::count(ended);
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
        const unsigned end = index_of_lowest(after);
        cursor.pending = cursor.block + end;
        untaken = bits_above(end);
    }
    return true;
}

/// Takes up one block; false when the pass stops in it. Only the last block may be short.
template <typename L, bool screening>
[[gnu::always_inline]] inline bool strip_block(const char *bytes, size_t length,
                                               strip_cursor &cursor, const directive_rules &rules)
{
    const size_t block = cursor.block;
    constexpr unsigned classes = NEWLINES | COMMENTS | BLANK_BYTES | (screening ? INITIALS : 0U);
    const uint64_t present = bits_of_first(length - block);
    block_masks masks = classify<L, classes>(L::load(bytes + block), rules);
    masks.newline &= present;
    masks.hash &= present;
    masks.blank &= present;
    const uint64_t newlines = masks.newline;
    if (!ends_in_time(cursor.line_start, block, newlines)) {
        return false; // over-long, or the last bytes without a newline
    }
    uint64_t untaken = ~uint64_t{0};
    cursor.pending = block;
    if (cursor.in_comment) {
        const unsigned first = index_of_lowest(newlines | uint64_t{1} << 63U);
        untaken = newlines != 0 ? bits_above(first) : 0;
        cursor.pending = block + first;
        cursor.in_comment = newlines == 0;
    }
    if (untaken != 0) {
        const uint64_t line_starts = newlines << 1U | cursor.carry_start;
        const uint64_t cut_starts =
            masks.hash | (newlines & (masks.blank << 1U | cursor.carry_blank));
        const uint64_t directive_starts =
            screening ? directive_openers(bytes + block, length - block, masks,
                                          line_starts & present, rules)
                      : 0;
        if (!cut_block_lines<L>(bytes, cursor, masks, cut_starts, directive_starts, untaken)) {
            return false;
        }
    }
    if (!cursor.in_comment) {
        copy_kept(bytes, cursor, block + BLOCK_SIZE);
    }
    cursor.lines += L::count(newlines);
    cursor.line_start = newlines != 0 ? after_last_newline(block, newlines) : cursor.line_start;
    cursor.carry_start = newlines >> 63U;
    cursor.carry_blank = masks.blank >> 63U;
    cursor.block += BLOCK_SIZE;
    return true;
}

/// Without directives to screen for, the compiler drops their masks and the tests they take.
template <typename L, bool screening>
stripped_run strip_all(const char *bytes, size_t length, char *out, const directive_rules &given)
{
    // A copy that the stores into the output, which may alias anything, cannot change.
    const directive_rules rules = given;
    strip_cursor cursor = {0, 0, 0, out, 0, 0, 1, 0, false, out};
    while (cursor.block < length && strip_block<L, screening>(bytes, length, cursor, rules)) {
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

template <typename L>
stripped_run strip_lines(const char *bytes, size_t length, char *out, const directive_rules &rules)
{
    return any_rule(rules) ? strip_all<L, true>(bytes, length, out, rules)
                           : strip_all<L, false>(bytes, length, out, rules);
}

} // namespace
