// Plain copying, and directive screening without -c: the runs of lines that the stages leave as
// they are, found over the masks of their blocks (see pipeline/passes.h).
#pragma once

#include "pipeline/passes/block.h"

namespace {

/// Blocks taken together when no line of theirs can be over-long: their newlines are counted in
/// the lanes of the layer, summed once for the group, and only the last block with one is
/// classified into a mask, for where its last line ends. The lanes hold at most 255, which
/// bounds the group (four matches a lane a block in the narrowest layer, eight in the words).
constexpr size_t GROUP_BLOCKS = 8;
constexpr size_t GROUP_SIZE = GROUP_BLOCKS * BLOCK_SIZE;
static_assert(GROUP_SIZE / 8 <= 255, "a lane of eight bytes' counts overflows in a group");

/// Counts the lines of the group of blocks at `group` and moves `line_start` past the last of
/// them. The group lies within the input, and ends within the line limit of `line_start`: the
/// first line that ends in it is no longer than that, and the others are shorter than the group.
template <typename L>
[[gnu::always_inline]] inline void count_group_lines(const char *bytes, size_t group,
                                                     size_t &line_start, uint64_t &lines)
{
    typename L::lane_counts sum = L::count_in_lanes(L::load(bytes + group), NEWLINE);
    for (size_t block = group + BLOCK_SIZE; block < group + GROUP_SIZE; block += BLOCK_SIZE) {
        sum = L::add(sum, L::count_in_lanes(L::load(bytes + block), NEWLINE));
    }
    if (!L::any(sum)) {
        return;
    }
    lines += L::total(sum);
    const directive_rules no_rules = {false, false};
    size_t last = group + GROUP_SIZE;
    uint64_t newlines = 0;
    while (newlines == 0) { // most often once: few lines are longer than a block
        last -= BLOCK_SIZE;
        newlines = classify<L, NEWLINES>(L::load(bytes + last), no_rules).newline;
    }
    line_start = after_last_newline(last, newlines);
}

/// Plain copying needs only where the last whole line ends, how many lines there are and that
/// none is over-long, so its loop keeps just that, in locals: kept in the scan, which the loads
/// of the bytes might alias, it would be stored and reloaded around every block. Blocks go a
/// group at a time while the group cannot break the limit, else one by one, each tested.
template <typename L> scan_step scan_plain(line_scan &scan)
{
    const char *const bytes = scan.bytes;
    const size_t length = scan.length;
    const size_t start = scan.line_start;
    const directive_rules no_rules = {false, false};
    size_t line_start = start;
    uint64_t lines = 0;
    size_t block = scan.block_start;
    while (block < length) {
        if (length - block >= GROUP_SIZE && within_line_limit(block + GROUP_SIZE - line_start)) {
            count_group_lines<L>(bytes, block, line_start, lines);
            block += GROUP_SIZE;
            continue;
        }
        const uint64_t newlines = classify<L, NEWLINES>(L::load(bytes + block), no_rules).newline &
                                  bits_of_first(length - block);
        if (!ends_in_time(line_start, block, newlines)) {
            break;
        }
        lines += L::count(newlines);
        line_start = newlines != 0 ? after_last_newline(block, newlines) : line_start;
        block += BLOCK_SIZE;
    }
    scan.line_start = line_start;
    scan.block_start = length;
    return {line_start - start, lines, 0};
}

template <typename L> void load_scan_block(line_scan &scan)
{
    const size_t remaining = scan.length - scan.block_start;
    const char *block = scan.bytes + scan.block_start;
    const block_masks masks = classify<L, NEWLINES | INITIALS>(L::load(block), scan.rules);
    const uint64_t newlines = masks.newline & bits_of_first(remaining);
    const uint64_t line_starts = (newlines << 1U) | scan.carry_start;
    scan.newlines = newlines;
    scan.directive_starts = directive_openers(block, remaining, masks,
                                              line_starts & bits_of_first(remaining), scan.rules);
    scan.untaken = ~uint64_t{0};
    scan.carry_start = newlines >> 63U;
    scan.have_block = true;
}

inline void next_scan_block(line_scan &scan)
{
    scan.block_start += BLOCK_SIZE;
    scan.have_block = false;
}

/// Hands out the whole lines of the block in hand that end before the first line in it that may
/// open a directive. False when one of them is over-long.
template <typename L>
[[gnu::always_inline]] inline bool take_unchanged_lines(line_scan &scan, size_t &unchanged_length,
                                                        uint64_t &lines)
{
    const uint64_t starts = scan.directive_starts & scan.untaken;
    const uint64_t ends = scan.newlines & scan.untaken &
                          (starts != 0 ? bits_below(index_of_lowest(starts)) : ~uint64_t{0});
    if (ends == 0) {
        return true;
    }
    if (!ends_in_time(scan.line_start, scan.block_start, ends)) {
        return false;
    }
    const unsigned last = index_of_highest(ends);
    unchanged_length += scan.block_start + last + 1 - scan.line_start;
    lines += L::count(ends);
    scan.line_start = scan.block_start + last + 1;
    scan.untaken &= bits_above(last);
    return true;
}

/// Hands out the first line of the block in hand that may open a directive, following it into
/// later blocks for its newline; false when it has none or is over-long.
template <typename L> bool take_changed_line(line_scan &scan, size_t &next_line_length)
{
    const unsigned first = index_of_lowest(scan.directive_starts & scan.untaken);
    uint64_t after = scan.newlines & ~bits_below(first);
    while (after == 0) {
        next_scan_block(scan);
        if (scan.block_start >= scan.length) {
            return false;
        }
        load_scan_block<L>(scan);
        after = scan.newlines;
        if (!ends_in_time(scan.line_start, scan.block_start, after)) {
            return false;
        }
    }
    if (!ends_in_time(scan.line_start, scan.block_start, after)) {
        return false;
    }
    const unsigned end = index_of_lowest(after);
    next_line_length = scan.block_start + end + 1 - scan.line_start;
    scan.line_start += next_line_length;
    scan.untaken = bits_above(end);
    if (scan.untaken == 0) {
        next_scan_block(scan);
    }
    return true;
}

/// The step is kept in locals, which the compiler can keep in registers.
template <typename L> scan_step scan_directives(line_scan &scan)
{
    size_t unchanged_length = 0;
    uint64_t lines = 0;
    size_t next_line_length = 0;
    while (scan.block_start < scan.length) {
        if (!scan.have_block) {
            load_scan_block<L>(scan);
        }
        if (!take_unchanged_lines<L>(scan, unchanged_length, lines)) {
            break;
        }
        if ((scan.directive_starts & scan.untaken) != 0) {
            if (!take_changed_line<L>(scan, next_line_length)) {
                scan.block_start = scan.length; // read_line() takes the rest
            }
            return {unchanged_length, lines, next_line_length};
        }
        next_scan_block(scan);
    }
    scan.block_start = scan.length;
    return {unchanged_length, lines, next_line_length};
}

template <typename L> scan_step scan_lines(line_scan &scan)
{
    return any_rule(scan.rules) ? scan_directives<L>(scan) : scan_plain<L>(scan);
}

} // namespace
