// The passes over the read buffer, written once over the masks of 64-byte blocks and compiled
// once per processor form: each pipeline/form_*.cpp includes this inside its target region,
// with the layer `L` of its form, which gives a block of 64 loaded bytes (`L::block`),
// `L::load`, byte equality as a 64-bit mask (`L::match`, `L::match_any`), replacing the bytes
// of a mask (`L::replace`), packing the bytes of a mask to the front (`L::pack`) and counting
// the bits of a mask (`L::count`). Everything is in an unnamed namespace, so that each form's
// file has a copy of its own, compiled for its processor.
#pragma once

#include "pipeline/form.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr size_t BLOCK_SIZE = 64;
static_assert(PASS_ROOM >= BLOCK_SIZE, "a pass loads whole blocks past its input");

// --- Masks ---------------------------------------------------------------------------------

/// The bits below bit `bit` (0 to 63).
inline uint64_t bits_below(unsigned bit)
{
    return (uint64_t{1} << bit) - 1;
}

/// The bits of the first `count` bytes of a block.
inline uint64_t bits_of_first(size_t count)
{
    return count >= BLOCK_SIZE ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

/// The bits above `bit`.
inline uint64_t bits_above(unsigned bit)
{
    return ~uint64_t{0} << bit << 1U;
}

/// One of two values, without a branch: for choices that follow the text, which the processor
/// cannot foretell.
inline size_t choose(bool condition, size_t if_true, size_t if_false)
{
    const size_t mask = 0 - static_cast<size_t>(condition);
    return (if_true & mask) | (if_false & ~mask);
}

inline bool acts_on(const directive_rules &rules, directive_action action)
{
    return action == directive_action::blank ? rules.blank_file_directives
                                             : rules.screen_directives;
}

/// The first bytes of the keywords of the directives with an action, as many as there are
/// directives: the first of them stands in for the places that have none.
constexpr std::array<char, std::size(DIRECTIVES)> initials_of(directive_action action)
{
    std::array<char, std::size(DIRECTIVES)> initials = {};
    size_t count = 0;
    for (const directive &each : DIRECTIVES) {
        if (each.action == action) {
            initials[count++] = each.keyword[0];
        }
    }
    for (size_t place = count; place < initials.size(); place++) {
        initials[place] = initials[0];
    }
    return initials;
}

constexpr auto BLANKED_INITIALS = initials_of(directive_action::blank);
constexpr auto REJECTED_INITIALS = initials_of(directive_action::reject);

/// The classes of bytes that a pass asks the classifier for.
enum byte_class : unsigned {
    NEWLINES = 1U,
    COMMENTS = 2U,
    BLANK_BYTES = 4U,
    INITIALS = 8U,    // first bytes of the directives that the rules act on
    LIST_BYTES = 16U, // commas and group brackets
};

/// Bit i of each mask stands for byte i of the block; a class not asked for stays 0.
struct block_masks {
    uint64_t newline;
    uint64_t hash;
    uint64_t blank;
    uint64_t initial;
    uint64_t comma;
    uint64_t open;
    uint64_t close;
};

/// The one block classifier: the masks of the classes asked for, of 64 loaded bytes.
template <typename L, unsigned classes>
[[gnu::always_inline]] inline block_masks classify(const typename L::block &bytes,
                                                   const directive_rules &rules)
{
    block_masks masks = {};
    if constexpr ((classes & NEWLINES) != 0) {
        masks.newline = L::match(bytes, NEWLINE);
    }
    if constexpr ((classes & COMMENTS) != 0) {
        masks.hash = L::match(bytes, COMMENT);
    }
    if constexpr ((classes & BLANK_BYTES) != 0) {
        masks.blank = L::match_any(bytes, BLANKS);
    }
    if constexpr ((classes & INITIALS) != 0) {
        if (rules.blank_file_directives) {
            masks.initial |= L::match_any(bytes, BLANKED_INITIALS);
        }
        if (rules.screen_directives) {
            masks.initial |= L::match_any(bytes, REJECTED_INITIALS);
        }
    }
    if constexpr ((classes & LIST_BYTES) != 0) {
        masks.comma = L::match(bytes, LIST_COMMA);
        masks.open = L::match(bytes, GROUP_OPEN);
        masks.close = L::match(bytes, GROUP_CLOSE);
    }
    return masks;
}

// --- Lines -----------------------------------------------------------------------------------

/// Where the lines are split, and the line limit kept: whether the line that began at
/// `line_start` and runs into the block at `block` ends in time. Lines that end after the first
/// newline of a block are shorter than the block, so only the first needs the test; without a
/// newline, the block's last byte stands for it, and the next block tells in time.
inline bool ends_in_time(size_t line_start, size_t block, uint64_t newlines)
{
    // Only a line that began some 4 KiB before can be over-long here: that is tested first,
    // without waiting for the masks.
    const auto first = static_cast<size_t>(__builtin_ctzll(newlines | uint64_t{1} << 63U));
    return within_line_limit(block + BLOCK_SIZE - line_start) ||
           within_line_limit(block + first + 1 - line_start);
}

/// Where the line after the last newline of a block begins, given that it has one.
inline size_t after_last_newline(size_t block, uint64_t newlines)
{
    return block + BLOCK_SIZE - static_cast<size_t>(__builtin_clzll(newlines));
}

/// A line that begins with the first bytes of a keyword the rules act on may open its
/// directive. The test looks at no more than those bytes, so a line cut short by the end of the
/// bytes counts as a match and is left to the exact test. Every keyword is compared, each test
/// taken whatever the others gave: which keyword a line opens with follows the text, and
/// branches on it would be mispredicted.
inline bool may_open_directive(const char *line, size_t available, const directive_rules &rules)
{
    if (available < KEYWORD_PREFIX) {
        return true;
    }
    uint32_t head = 0;
    for (size_t i = 0; i < KEYWORD_PREFIX; i++) {
        head |= uint32_t{static_cast<unsigned char>(line[i])} << (8 * i);
    }
    unsigned opens = 0;
    for (const directive &each : DIRECTIVES) {
        const keyword_prefix prefix = prefix_of(each.keyword);
        opens |= static_cast<unsigned>(acts_on(rules, each.action)) &
                 static_cast<unsigned>((head & prefix.mask) == prefix.bytes);
    }
    return opens != 0;
}

/// Bits of the line starts in a block that may open a directive the rules act on.
inline uint64_t directive_openers(const char *block, size_t available, const block_masks &masks,
                                  uint64_t line_starts, const directive_rules &rules)
{
    uint64_t openers = 0;
    for (uint64_t candidates = line_starts & masks.initial; candidates != 0;
         candidates &= candidates - 1) {
        const auto at = static_cast<size_t>(__builtin_ctzll(candidates));
        if (may_open_directive(block + at, available - at, rules)) {
            openers |= uint64_t{1} << at;
        }
    }
    return openers;
}

inline bool any_rule(const directive_rules &rules)
{
    return rules.blank_file_directives || rules.screen_directives;
}

// --- Plain copying, and directive screening without -c ---------------------------------------

/// Plain copying needs only where the last whole line ends, how many lines there are and that
/// none is over-long, so its loop keeps just that, in locals: kept in the scan, which the loads
/// of the bytes might alias, it would be stored and reloaded around every block.
template <typename L> scan_step scan_plain(line_scan &scan)
{
    const char *const bytes = scan.bytes;
    const size_t length = scan.length;
    const size_t start = scan.line_start;
    const directive_rules no_rules = {false, false};
    size_t line_start = start;
    uint64_t lines = 0;
    for (size_t block = scan.block_start; block < length; block += BLOCK_SIZE) {
        const uint64_t newlines = classify<L, NEWLINES>(L::load(bytes + block), no_rules).newline &
                                  bits_of_first(length - block);
        if (!ends_in_time(line_start, block, newlines)) {
            break;
        }
        lines += L::count(newlines);
        line_start = newlines != 0 ? after_last_newline(block, newlines) : line_start;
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
    scan.changing = directive_openers(block, remaining, masks,
                                      line_starts & bits_of_first(remaining), scan.rules);
    scan.live = ~uint64_t{0};
    scan.carry_start = newlines >> 63U;
    scan.have_block = true;
}

inline void next_scan_block(line_scan &scan)
{
    scan.block_start += BLOCK_SIZE;
    scan.have_block = false;
}

/// Hands out the whole lines of the block in hand that end before its first changing byte.
/// False when one of them is over-long.
template <typename L>
[[gnu::always_inline]] inline bool take_unchanged_lines(line_scan &scan, size_t &unchanged,
                                                        uint64_t &lines)
{
    const uint64_t changing = scan.changing & scan.live;
    const uint64_t ends = scan.newlines & scan.live &
                          (changing != 0 ? bits_below(__builtin_ctzll(changing)) : ~uint64_t{0});
    if (ends == 0) {
        return true;
    }
    if (!ends_in_time(scan.line_start, scan.block_start, ends)) {
        return false;
    }
    const auto last = static_cast<unsigned>(63 - __builtin_clzll(ends));
    unchanged += scan.block_start + last + 1 - scan.line_start;
    lines += L::count(ends);
    scan.line_start = scan.block_start + last + 1;
    scan.live &= bits_above(last);
    return true;
}

/// Hands out the line that holds the first changing byte of the block in hand, following it
/// into later blocks for its newline; false when it has none or is over-long.
template <typename L> bool take_changed_line(line_scan &scan, size_t &changed)
{
    const uint64_t changing = scan.changing & scan.live;
    const auto first = static_cast<unsigned>(__builtin_ctzll(changing));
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
    const auto end = static_cast<unsigned>(__builtin_ctzll(after));
    changed = scan.block_start + end + 1 - scan.line_start;
    scan.line_start += changed;
    scan.live = bits_above(end);
    if (scan.live == 0) {
        next_scan_block(scan);
    }
    return true;
}

/// The step is kept in locals, which the compiler can keep in registers.
template <typename L> scan_step scan_directives(line_scan &scan)
{
    size_t unchanged = 0;
    uint64_t lines = 0;
    size_t changed = 0;
    while (scan.block_start < scan.length) {
        if (!scan.have_block) {
            load_scan_block<L>(scan);
        }
        if (!take_unchanged_lines<L>(scan, unchanged, lines)) {
            break;
        }
        if ((scan.changing & scan.live) != 0) {
            if (!take_changed_line<L>(scan, changed)) {
                scan.block_start = scan.length; // read_line() takes the rest
            }
            return {unchanged, lines, changed};
        }
        next_scan_block(scan);
    }
    scan.block_start = scan.length;
    return {unchanged, lines, changed};
}

template <typename L> scan_step scan_lines(line_scan &scan)
{
    return any_rule(scan.rules) ? scan_directives<L>(scan) : scan_plain<L>(scan);
}

// --- -c: comment stripping, with -s and -F screening -----------------------------------------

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
    const size_t after_kept = block + 64 - static_cast<size_t>(__builtin_clzll(kept | 1U));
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
    at[0] = after_blanks ? ' ' : COMMENT;
    at[1] = COMMENT;
    return at + choose(comment && hash != start, after_blanks ? 2 : 1, 0);
}

/// Settles the changed lines of the block in hand from its masks: a cut of the blanks before a
/// newline, or of a comment with the blanks before it. False when a line that may open a
/// directive stops the pass; the cursor then stands at that line.
template <typename L>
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
        const size_t start =
            ended != 0 ? after_last_newline(cursor.block, ended) : cursor.line_start;
        if ((stops >> bit & 1U) != 0) {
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
        const auto end = static_cast<unsigned>(__builtin_ctzll(after));
        cursor.pending = cursor.block + end;
        live = bits_above(end);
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
    uint64_t live = ~uint64_t{0};
    cursor.pending = block;
    if (cursor.in_comment) {
        const auto first = static_cast<unsigned>(__builtin_ctzll(newlines | uint64_t{1} << 63U));
        live = newlines != 0 ? bits_above(first) : 0;
        cursor.pending = block + first;
        cursor.in_comment = newlines == 0;
    }
    if (live != 0) {
        const uint64_t line_starts = newlines << 1U | cursor.carry_start;
        const uint64_t changing =
            masks.hash | (newlines & (masks.blank << 1U | cursor.carry_blank));
        const uint64_t stops = screening ? directive_openers(bytes + block, length - block, masks,
                                                             line_starts & present, rules)
                                         : 0;
        if (!settle_block<L>(bytes, cursor, masks, changing, stops, live)) {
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

// --- -n: records -----------------------------------------------------------------------------
//
// The value of a record is the line with its comment stripped, then its list normalised: the
// line with every separator dropped, except that a run of separators between two items may
// leave one comma. Which runs do is settled for a whole block at once with bit masks, and the
// block is then packed, so that the work per line does not depend on how its items fall: no
// branch decides anything about a byte.
//
// A run of blanks, commas and newlines leaves a comma when it holds a comma, or when it holds a
// blank, lies outside a group, is not the run before the first item, and is not followed by a
// "(" (which sticks to what precedes it); a run at the end of the line leaves nothing. The
// comma is kept in place of the run's last byte. The comment ends the list and acts as an
// item that a run of blanks does not separate, like "("; a comment in the first column leaves
// nothing.

/// What a block hands on to the next: the carries out of its three mask additions, whether an
/// item has been seen, and whether the comment has begun.
struct list_carries {
    uint64_t comma;
    uint64_t blank;
    uint64_t group;
    uint64_t seen_item;      // all ones once the line has had an item
    uint64_t before_comment; // all ones until the first "#"
};

/// a + b + carry, and the carry out.
inline uint64_t add_with_carry(uint64_t a, uint64_t b, uint64_t &carry)
{
    uint64_t sum = 0;
    const bool first = __builtin_add_overflow(a, b, &sum);
    const bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = static_cast<uint64_t>(first || second);
    return sum;
}

/// The bytes of a block to keep, and whether a comma goes before the block's first byte (for a
/// run that ended in the block before).
struct block_plan {
    uint64_t keep;
    unsigned comma_first;
};

/// Runs of separators are found by adding: a bit added at the start of a run of ones carries
/// through the run and lands on the byte after it, so (runs + marks) & ~runs has a bit on each
/// byte after a run that holds one of the marks. The same carry, through everything but ")",
/// from each "(", marks the bytes inside a group. A run of blanks before a byte in `sticky`
/// leaves no comma.
inline block_plan plan_block(const block_masks &masks, uint64_t separator, uint64_t valid,
                             uint64_t sticky, list_carries &carries)
{
    const uint64_t blank = masks.blank & valid;
    const uint64_t comma = masks.comma & valid;
    const uint64_t after_comma = add_with_carry(separator, comma, carries.comma);
    const uint64_t after_blank = add_with_carry(separator, blank, carries.blank);
    const uint64_t not_close = ~masks.close;
    const uint64_t group_sum = add_with_carry(not_close, masks.open, carries.group);
    const uint64_t in_group = group_sum ^ not_close ^ masks.open;

    const uint64_t items = ~separator & valid;
    const uint64_t first_item = items & (0 - items) & ~carries.seen_item;
    carries.seen_item |= 0 - static_cast<uint64_t>(items != 0);

    const uint64_t comma_before =
        items & (after_comma | (after_blank & ~in_group & ~first_item & ~sticky));
    return {items | comma_before >> 1U, static_cast<unsigned>(comma_before & 1U)};
}

/// What a line took and what its value came to.
struct record_value_built {
    size_t line_length;  // the line, with its newline; 0 when the bytes hold no whole line
                         // within the line limit
    size_t value_length; // the value written
};

constexpr unsigned RECORD_CLASSES = NEWLINES | COMMENTS | BLANK_BYTES | LIST_BYTES;

/// The masks of the 64 bytes at each place where a record pass looks. In a form whose masks
/// cost more to make than to keep (`L::SHARES_MASKS`), they are made for the blocks at whole
/// steps of 64 bytes from the start of the bytes, the block in hand and the one after it, and
/// joined: the short lines of records share their blocks, each classified once for all the
/// lines it holds. The other forms classify the bytes where they look, which costs them less
/// than a branch on where a line falls.
template <typename L> class classified_blocks {
  public:
    classified_blocks(const char *bytes, size_t length)
        : bytes_(bytes), length_(length), masks_{classified(0), classified(1)}
    {
    }

    /// The masks of the 64 bytes from `offset`, which is below the length and never goes back.
    block_masks at(size_t offset)
    {
        if constexpr (!L::SHARES_MASKS) {
            const directive_rules no_rules = {false, false};
            return classify<L, RECORD_CLASSES>(L::load(bytes_ + offset), no_rules);
        }
        const size_t block = offset / BLOCK_SIZE;
        if (block != first_) {
            take_up(block);
        }
        const auto shift = static_cast<unsigned>(offset % BLOCK_SIZE);
        const block_masks &low = masks_[0];
        const block_masks &high = masks_[1];
        return {joined(low.newline, high.newline, shift), joined(low.hash, high.hash, shift),
                joined(low.blank, high.blank, shift),     0,
                joined(low.comma, high.comma, shift),     joined(low.open, high.open, shift),
                joined(low.close, high.close, shift)};
    }

  private:
    /// The bits of two masks in a row, from bit `shift` of the first on; the second is shifted
    /// in two steps, as a shift by 64 is undefined.
    static uint64_t joined(uint64_t low, uint64_t high, unsigned shift)
    {
        return low >> shift | (high << 1U) << (63U - shift);
    }

    block_masks classified(size_t block) const
    {
        const size_t start = block * BLOCK_SIZE;
        if (start >= length_) {
            return {}; // the bytes there are not looked at, and past the room for loads
        }
        const directive_rules no_rules = {false, false};
        return classify<L, RECORD_CLASSES>(L::load(bytes_ + start), no_rules);
    }

    void take_up(size_t block)
    {
        masks_[0] = block == first_ + 1 ? masks_[1] : classified(block);
        masks_[1] = classified(block + 1);
        first_ = block;
    }

    const char *bytes_;
    size_t length_;
    size_t first_ = 0; // the block whose masks are in masks_[0]
    block_masks masks_[2];
};

/// The value of the record of the line at `offset` in the bytes, built at `out`.
template <typename L>
[[gnu::always_inline]] inline record_value_built
build_record_value(const char *bytes, size_t length, size_t offset, classified_blocks<L> &classes,
                   char *out)
{
    const char *line = bytes + offset;
    const size_t available = length - offset;
    // A newline past the line limit is not looked for, which also bounds what is written.
    const size_t window = available < MAX_LINE_LENGTH ? available : MAX_LINE_LENGTH;
    list_carries carries = {0, 0, 0, 0, ~uint64_t{0}};
    char *at = out;
    for (size_t start = 0; start < window; start += BLOCK_SIZE) {
        const typename L::block bytes_here = L::load(line + start);
        const block_masks masks = classes.at(offset + start);
        const uint64_t present = bits_of_first(window - start);
        const uint64_t newline = masks.newline & present;
        const uint64_t end = newline & (0 - newline);
        const uint64_t in_line = (end - 1) & present & carries.before_comment;
        const uint64_t hash = masks.hash & in_line;
        const uint64_t first_hash = hash & (0 - hash);
        carries.before_comment &= 0 - static_cast<uint64_t>(first_hash == 0);
        const uint64_t comment_first = 0 - static_cast<uint64_t>(start == 0 && (hash & 1U) != 0);
        const uint64_t valid = in_line & ((first_hash - 1) | first_hash) & ~comment_first;
        const uint64_t separator = (masks.blank | masks.comma | masks.newline) & valid;
        const block_plan plan =
            plan_block(masks, separator, valid, masks.open | first_hash, carries);
        // A kept separator is the comma that stands for its run.
        *at = LIST_COMMA;
        at += plan.comma_first;
        at = L::pack(L::replace(bytes_here, separator, LIST_COMMA), plan.keep, at);
        if (end != 0) {
            return {start + static_cast<size_t>(__builtin_ctzll(end)) + 1,
                    static_cast<size_t>(at - out)};
        }
    }
    return {0, 0};
}

template <typename L>
record_batch write_records(const char *bytes, size_t available, const record_format &format,
                           char *out, size_t room)
{
    const size_t most = record_pass_room(format.name.size());
    // A short head is built once and then copied whole, which takes a few fixed stores where
    // a copy of the name's length would call the library; the value is built over the rest.
    char head[PASS_ROOM] = {};
    const size_t head_length = format.name.size() + RECORD_OPEN.size();
    const bool short_head = head_length <= sizeof head;
    if (short_head) {
        put_record_head(head, format.name);
    }
    classified_blocks<L> classes(bytes, available);
    record_batch batch = {0, 0, 0, false};
    while (room - batch.written >= most) {
        char *record = out + batch.written;
        char *value_at = record + head_length;
        if (short_head) {
            memcpy(record, head, sizeof head);
        } else {
            put_record_head(record, format.name);
        }
        const record_value_built value =
            build_record_value<L>(bytes, available, batch.taken, classes, value_at);
        if (value.line_length == 0) {
            batch.stalled = true;
            break;
        }
        const char *line = bytes + batch.taken;
        batch.taken += value.line_length;
        batch.lines++;
        // A directive to blank is blanked before its list is normalised, so it leaves no
        // record; whether a line opens one does not hang on its comment.
        if (value.value_length == 0 ||
            (format.drop_blanked_directives &&
             opened_directive(line, value.line_length, directive_action::blank) != nullptr)) {
            continue;
        }
        batch.written +=
            static_cast<size_t>(put_record_tail(value_at + value.value_length) - record);
    }
    // A new object, so that the batch is not built in the caller's memory, where every byte
    // store might change it.
    return record_batch{batch.taken, batch.written, batch.lines, batch.stalled};
}

template <typename L> constexpr form_passes passes_of(const char *name)
{
    return {name, scan_lines<L>, strip_lines<L>, write_records<L>};
}

} // namespace
