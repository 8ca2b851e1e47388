// -c: comment stripping over runs of whole lines straight into the output buffer, with -s and -F
// screening (see pipeline/passes.h).
//
// What a block keeps is settled for the whole block at once with bit masks, as the record pass
// settles its separators, and the block is then written in one go: whole when it keeps every
// byte, in two copies around the one run of bytes it drops, else packed by the mask of the
// bytes it keeps. No byte and no line is looked at on its own, but for the lines that may open
// a directive.
//
// A line keeps its bytes up to its comment, less the blanks before its newline or its "#"; the
// comment leaves "#" after text, " #" after nothing but blanks (the space in place of the last
// blank) and nothing in the first column. The comments are found by adding: a carry from each
// "#" runs on to the newline, and from one block into the next. Whether a blank is dropped
// hangs on what follows it, which no carry brings back. Within a block, the newlines and the
// comments' "#" are spread back over the blanks before them by shifts of doubling length; a
// run of blanks at the end of a block is written as if kept, and taken back out of the output
// when the next block shows that the line ends or its comment begins after it.
#pragma once

#include "pipeline/passes/block.h"

#include <cstring>
#include <string_view>

namespace {

/// What one block hands on to the next. Whether the block begins a line, and whether the line
/// in progress has had nothing but blanks, follow from where that line starts: fewer values to
/// carry leave the registers to the work.
struct strip_carries {
    uint64_t in_comment; // 1 when the block begins inside a comment
    uint64_t in_blanked; // 1 when it begins inside a line to blank
    size_t unsettled;    // blanks at the end of the output, written before it was known
                         // whether the line keeps them
};

/// Where the strip pass stands.
struct strip_cursor {
    char *out;              // where the output begins
    const char *block;      // the block in hand
    const char *line_start; // of the line in progress
    uint64_t lines;         // lines taken
    char *at;               // where the next byte written goes
    strip_carries carries;
    const directive *rejected_by; // of the line to reject that the pass stops before
};

/// 1 when the block in hand begins a line.
inline uint64_t begins_line(const strip_cursor &cursor)
{
    return static_cast<uint64_t>(cursor.line_start == cursor.block);
}

/// 1 when the line in progress began before the block in hand and has had nothing but blanks:
/// the blanks not yet settled are then all it has.
inline uint64_t after_blanks(const strip_cursor &cursor)
{
    const size_t unsettled = cursor.carries.unsettled;
    return static_cast<uint64_t>(
        unsettled != 0 && unsettled == static_cast<size_t>(cursor.block - cursor.line_start));
}

/// What the masks of a block say about its bytes, bit i for byte i.
struct strip_layout {
    uint64_t newline;
    uint64_t blank;      // blanks outside comments
    uint64_t comment;    // from the "#" that opens a comment up to its newline
    uint64_t first_hash; // the "#" that opens a comment
    uint64_t cuts;       // one bit a run of bytes that the block drops, at what makes the cut:
                         // the "#" of a comment, a newline after blanks, or the first byte of a
                         // block that begins inside a comment
};

/// Spans of a block from each start up to the next newline, without it, found by adding: a carry
/// from each start runs over the bytes that are not newlines. A span of the block before starts
/// one from the block's first byte, as a start there would; `carry` goes from whether a span runs
/// into the block to whether one runs on into the next. The comments are such spans, from their
/// "#", and so are the lines to blank, from their starts.
struct spans {
    uint64_t bytes;
    uint64_t sum; // 1 at a start that no carry reached and 0 at one that a carry reached;
                  // before a newline, 0 at any other byte that a carry reached and 1 at one
                  // that none did
};

inline spans spans_to_newline(uint64_t newline, uint64_t starts, uint64_t &carry)
{
    const uint64_t not_newline = ~newline;
    const uint64_t from = starts | carry;
    const uint64_t sum = not_newline + from;
    carry = static_cast<uint64_t>(sum < from);
    return {(from | ~sum) & not_newline, sum};
}

/// Lays a block out from its masks; `in_comment` goes from whether a comment runs into the block
/// to whether one runs into the next.
inline strip_layout lay_out(const block_masks &masks, uint64_t &in_comment)
{
    // A "#" that no carry reached, from a "#" before it or from the block before, opens its
    // comment.
    const uint64_t from_before = in_comment;
    const spans comments = spans_to_newline(masks.newline, masks.hash, in_comment);
    const uint64_t first_hash = masks.hash & ~(comments.sum | from_before);
    const uint64_t &comment = comments.bytes;
    const uint64_t blank = masks.blank & ~comment;
    return {masks.newline, blank, comment, first_hash,
            first_hash | (masks.newline & blank << 1U) | (comment & 1U)};
}

/// The bytes of a block that begin a line, worked out where they are wanted: most blocks need
/// them not.
inline uint64_t line_starts_of(const strip_layout &layout, const strip_cursor &cursor)
{
    return layout.newline << 1U | begins_line(cursor);
}

/// The blanks followed, through blanks only, by one of the stops. Each round spreads the stops
/// back over twice as many blanks as the round before, and the rounds end with the longest run.
inline uint64_t blanks_before(uint64_t stops, uint64_t blank)
{
    uint64_t reached = stops;
    uint64_t runs = blank; // bytes that begin a run of `span` blanks
    for (unsigned span = 1; runs != 0 && span < BLOCK_SIZE; span *= 2) {
        reached |= (reached >> span) & runs;
        runs &= runs >> span;
    }
    return reached & blank;
}

/// Settles the blanks written last, at the end of the block before: they go when the first byte
/// of this block that is not a blank ends their line or opens its comment. A block of blanks
/// only leaves them for the next.
inline void settle_blanks(strip_cursor &cursor, const block_masks &masks)
{
    const uint64_t not_blank = ~masks.blank;
    if (cursor.carries.unsettled == 0 || not_blank == 0) {
        return;
    }
    if ((lowest_bit(not_blank) & (masks.newline | masks.hash)) != 0) {
        cursor.at -= cursor.carries.unsettled;
    }
    cursor.carries.unsettled = 0;
}

template <typename L> inline char *write_whole(const char *block, char *at)
{
    L::copy(block, at);
    return at + BLOCK_SIZE;
}

/// Writes a block that drops one run of bytes: the block whole, the marker of a comment where
/// the run begins, and the rest of the block over what follows. The copies are of whole blocks,
/// both ends having room for them, so that none takes a branch on its length.
template <typename L>
inline char *write_around_cut(const char *block, const strip_layout &layout, uint64_t line_starts,
                              uint64_t lead_in, char *at)
{
    const unsigned stop = index_of_lowest(layout.cuts);
    const uint64_t below = bits_below(stop);
    // The cut reaches back over the blanks before the stop, to the byte after the last one
    // that is not a blank; the bits moved up one, with bit 0 set, make that 0 when there is
    // none. The bytes before it in its line are not blanks of a comment, as the stop is the
    // line's first "#" or follows a blank outside a comment.
    const unsigned from = index_of_highest((~layout.blank & below) << 1U | 1U);
    const uint64_t newlines_after = layout.newline & ~below;
    const size_t to = newlines_after != 0 ? index_of_lowest(newlines_after) : BLOCK_SIZE;
    // Worked out without a branch: which of these hold follows the text.
    const uint64_t marker = (layout.first_hash & ~line_starts) >> stop & 1U;
    const uint64_t lead = marker & (line_starts | lead_in) >> from & 1U;
    L::copy(block, at);
    // " #" after nothing but blanks, else "#": the "#" goes over the space unless led.
    at[from] = MARKER_LEAD;
    at[from + lead] = COMMENT;
    char *const rest = at + from + marker + lead;
    L::copy(block + to, rest);
    return rest + (BLOCK_SIZE - to);
}

/// The bytes are written as they stand in a line to blank, and as the marker leads them.
static_assert(MARKER_LEAD == ' ', "the pass writes blanked bytes and the marker's lead alike");

/// Packs the kept bytes of any block: the bytes outside comments less the blanks before a
/// stop, the "#" of a comment after text, and the last blank before a comment after nothing
/// but blanks, which becomes a space, as do the kept bytes of the lines to blank. In the loop
/// of most blocks (`in_common_loop`), which has none of those lines, the leads are few and
/// made spaces a byte at a time, so that no vector constant takes a register there.
template <typename L, bool in_common_loop>
inline char *write_packed(const char *block, const strip_layout &layout, uint64_t present,
                          uint64_t blanked, uint64_t line_starts, uint64_t lead_in, char *at)
{
    const uint64_t dropped = blanks_before(layout.newline | layout.first_hash, layout.blank);
    // A carry from the line starts that begin a run of dropped blanks (and from a line of
    // blanks only before the block) lands on its stop: a "#" there is led by a space.
    uint64_t carry = lead_in;
    const uint64_t landed = add_with_carry(dropped, dropped & line_starts, carry);
    const uint64_t led = landed & ~dropped & layout.first_hash;
    const uint64_t leads = led >> 1U;
    const uint64_t keep =
        ((~layout.comment & ~dropped) | (layout.first_hash & ~line_starts) | leads) & present;
    // The lead of a "#" at the block's first byte stands for the blanks taken back before it.
    *at = MARKER_LEAD;
    at += led & 1U;
    // Loaded again after that store, the block takes no registers on the way of most blocks.
    const typename L::block bytes = L::load(block);
    const uint64_t spaced = (leads | blanked) & keep;
    if constexpr (!in_common_loop) {
        return L::pack(spaced != 0 ? L::replace(bytes, spaced, MARKER_LEAD) : bytes, keep, at);
    }
    char *const end = L::pack(bytes, keep, at);
    for (uint64_t each = spaced; each != 0; each &= each - 1) {
        at[L::count(keep & (lowest_bit(each) - 1))] = MARKER_LEAD;
    }
    return end;
}

/// Hands on the run of blanks at the end of the block, which the next block settles.
inline void hand_on_blanks(strip_carries &carries, const strip_layout &layout)
{
    const uint64_t blank = layout.blank;
    if (blank >> 63U == 0) {
        carries.unsettled = 0;
    } else if (~blank == 0) {
        carries.unsettled += BLOCK_SIZE;
    } else {
        carries.unsettled = static_cast<unsigned>(__builtin_clzll(~blank));
    }
}

/// The bytes of the lines to blank, from their starts up to their newlines; a line to blank
/// may run on into the next block.
inline uint64_t blanked_bytes(uint64_t newline, uint64_t starts, uint64_t &carry)
{
    return (starts | carry) == 0 ? 0 : spans_to_newline(newline, starts, carry).bytes;
}

/// The lines with a "{" in a block that open a directive the rules act on.
struct directive_lines {
    uint64_t blanked;             // starts of lines to blank
    uint64_t rejected;            // the start of the first line to reject, which the pass
                                  // stops before
    const directive *rejected_by; // its directive, or that of the line in progress
    bool earlier_blanked;         // the line in progress, begun before the block, is to blank
    bool earlier_rejected;        // or to reject
};

inline bool rejects(const directive *opened)
{
    return opened != nullptr && opened->action == directive_action::reject;
}

inline bool blanks(const directive *opened)
{
    return opened != nullptr && opened->action == directive_action::blank;
}

/// Decides a line by the rule of the line stages. The bytes from the line's start to the end
/// of the input are given for the line: the rule looks no further than the "{" or the first
/// byte that rules a directive out, which comes before the newline, and those bytes are the
/// same in the line and in the line stripped, whose cut comes after them. Gives the directive
/// the line opens if the rules act on it, or null.
inline const directive *decide_line(const char *line, size_t rest, const directive_rules &rules)
{
    const directive *opened = any_opened_directive(line, rest);
    return opened != nullptr && acts_on(rules, opened->action) ? opened : nullptr;
}

/// Decides the lines of a block that hold a "{": a line that holds none opens no directive.
/// Each "{" belongs to the last line start at or before it, or else to the line in progress
/// when the block began.
inline directive_lines decide_directive_lines(const char *block, const char *end,
                                              const char *line_start, uint64_t line_starts,
                                              uint64_t braces, const directive_rules &rules)
{
    uint64_t starts = 0;
    bool earlier = false;
    for (; braces != 0; braces &= braces - 1) {
        // Up to the brace and with it: doubling its bit may carry out, and 0 - 1 takes all.
        const uint64_t before = line_starts & (lowest_bit(braces) * 2 - 1);
        earlier |= before == 0;
        starts |= before != 0 ? uint64_t{1} << index_of_highest(before) : 0;
    }
    directive_lines found = {0, 0, nullptr, false, false};
    if (earlier) {
        const directive *opened =
            decide_line(line_start, static_cast<size_t>(end - line_start), rules);
        found.earlier_rejected = rejects(opened);
        found.earlier_blanked = blanks(opened);
        found.rejected_by = found.earlier_rejected ? opened : nullptr;
    }
    for (; starts != 0; starts &= starts - 1) {
        const char *line = block + index_of_lowest(starts);
        const directive *opened = decide_line(line, static_cast<size_t>(end - line), rules);
        if (rejects(opened)) {
            found.rejected = lowest_bit(starts);
            found.rejected_by = found.rejected_by != nullptr ? found.rejected_by : opened;
            break;
        }
        found.blanked |= blanks(opened) ? lowest_bit(starts) : 0;
    }
    return found;
}

/// Makes spaces of what the line in progress has written: it comes after the last newline
/// written, and its kept blanks may be tabs.
inline void blank_line_in_progress(char *out, char *at)
{
    for (; at > out && at[-1] != NEWLINE; at--) {
        at[-1] = ' ';
    }
}

inline void keep_only(block_masks &masks, uint64_t present)
{
    masks.newline &= present;
    masks.hash &= present;
    masks.blank &= present;
}

/// What became of a block.
enum class block_step {
    taken,
    ended,          // the last bytes, whose line without a newline the pass leaves
    stalled,        // the pass stops before an over-long line, for read_line() to take
    rejected,       // or before a line to reject, in the block or begun before it
    has_directives, // it has a "{" or is inside a line to blank, to be decided first
};

/// Takes up one block. A block past the end of the input (`whole` false) has only its first
/// bytes, and is the last. A block with a "{" or inside a line to blank is left as it is
/// unless `deciding`.
template <typename L, bool screening, bool whole, bool deciding>
[[gnu::always_inline]] inline block_step strip_block(const char *end, strip_cursor &cursor,
                                                     const directive_rules &rules)
{
    const char *here = cursor.block;
    const typename L::block loaded = L::load(here);
    block_masks masks = classify<L, NEWLINES | COMMENTS | BLANK_BYTES>(loaded, rules);
    uint64_t present = ~uint64_t{0};
    if constexpr (!whole) {
        present = bits_of_first(static_cast<size_t>(end - here));
        keep_only(masks, present);
    }
    // The first test spares most blocks the work of the exact one. It subtracts from the
    // block's address rather than taking the line's length, which costs an instruction more in
    // every block; a block too near address 0 to subtract from merely takes the exact test.
    if (reinterpret_cast<uintptr_t>(here) - (MAX_LINE_LENGTH - BLOCK_SIZE) >
            reinterpret_cast<uintptr_t>(cursor.line_start) &&
        !ends_in_time(0, static_cast<size_t>(here - cursor.line_start), masks.newline)) {
        return block_step::stalled; // over-long
    }
    bool rejected = false;
    uint64_t blanked_starts = 0;
    if constexpr (screening) {
        // A directive opens with its keyword, blanks and "{": a block without "{" has none.
        const uint64_t braces = L::match(loaded, DIRECTIVE_OPEN) & present;
        if constexpr (!deciding) {
            // A line to blank goes on from a block before, or may begin in this one.
            if ((braces | cursor.carries.in_blanked) != 0) {
                return block_step::has_directives;
            }
        }
        if (braces != 0) {
            const directive_lines found =
                decide_directive_lines(here, end, cursor.line_start,
                                       masks.newline << 1U | begins_line(cursor), braces, rules);
            cursor.rejected_by = found.rejected_by;
            if (found.earlier_rejected) {
                return block_step::rejected;
            }
            if (found.earlier_blanked) {
                blank_line_in_progress(cursor.out, cursor.at);
                cursor.carries.in_blanked = 1;
            }
            if (found.rejected != 0) {
                present &= found.rejected - 1;
                keep_only(masks, present);
                rejected = true;
            }
            blanked_starts = found.blanked & present;
        }
    }
    // Known before the blanks are settled, which forgets them.
    const uint64_t lead_in = after_blanks(cursor);
    settle_blanks(cursor, masks);
    strip_carries &carries = cursor.carries;
    // Most blocks hold no comment: their layout takes no carry.
    strip_layout layout = {masks.newline, masks.blank, 0, 0, masks.newline & masks.blank << 1U};
    if ((masks.hash | carries.in_comment) != 0) {
        layout = lay_out(masks, carries.in_comment);
    }
    const uint64_t blanked = screening && deciding
                                 ? blanked_bytes(layout.newline, blanked_starts, carries.in_blanked)
                                 : 0;
    // The way of most blocks is tested first.
    const bool copies = whole && !rejected && blanked == 0;
    if (copies && layout.cuts == 0) {
        cursor.at = write_whole<L>(here, cursor.at);
    } else if (copies && (layout.cuts & (layout.cuts - 1)) == 0) {
        cursor.at =
            write_around_cut<L>(here, layout, line_starts_of(layout, cursor), lead_in, cursor.at);
    } else {
        cursor.at = write_packed<L, !deciding>(here, layout, present, blanked,
                                               line_starts_of(layout, cursor), lead_in, cursor.at);
    }
    hand_on_blanks(carries, layout);
    cursor.lines += L::count(masks.newline);
    // The line after the last newline begins after its byte, which the highest bit names.
    cursor.line_start =
        masks.newline != 0 ? here + 1 + index_of_highest(masks.newline) : cursor.line_start;
    cursor.block += BLOCK_SIZE;
    return rejected ? block_step::rejected : whole ? block_step::taken : block_step::ended;
}

/// Takes the line to reject that the pass stopped before, when its newline comes within the line
/// limit and the bytes; else read_line() is to take it, over-long or cut short by the end of the
/// bytes, and the pass stays stalled before it. Nothing of it is written: the caller writes it,
/// empty as the stage leaves it, after its report.
inline bool take_rejected_line(strip_cursor &cursor, const char *end)
{
    const char *line = cursor.line_start;
    const auto *newline =
        static_cast<const char *>(memchr(line, NEWLINE, static_cast<size_t>(end - line)));
    if (newline == nullptr || !within_line_limit(static_cast<size_t>(newline + 1 - line))) {
        return false;
    }
    cursor.line_start = newline + 1;
    cursor.lines++;
    return true;
}

template <typename L, bool screening>
stripped_run strip_all(const char *bytes, size_t length, char *out, const directive_rules &given)
{
    // A copy that the stores into the output, which may alias anything, cannot change.
    const directive_rules rules = given;
    const char *const end = bytes + length;
    const char *const whole_blocks_end = bytes + length / BLOCK_SIZE * BLOCK_SIZE;
    strip_cursor cursor = {out, bytes, bytes, 0, out, {0, 0, 0}, nullptr};
    block_step step = block_step::taken;
    // Without directives to screen for, the compiler drops their masks and the tests they take.
    // The blocks go in an inner loop that makes no call, so that the constants the blocks are
    // compared with stay in registers all along it; it leaves a block with a "{" or inside a
    // line to blank, which are rare, to the outer loop, which calls the rule.
    for (;;) {
        step = block_step::taken;
        while (step == block_step::taken && cursor.block < whole_blocks_end) {
            step = strip_block<L, screening, true, false>(end, cursor, rules);
        }
        if (step != block_step::has_directives) {
            break;
        }
        step = strip_block<L, screening, true, true>(end, cursor, rules);
        if (step == block_step::stalled || step == block_step::rejected) {
            break;
        }
    }
    if (step == block_step::taken && cursor.block < end) {
        step = strip_block<L, screening, false, true>(end, cursor, rules);
    }
    // A line to reject ends the run, so that its report follows the lines before it.
    const directive *rejected = nullptr;
    if (step == block_step::rejected) {
        const bool taken = take_rejected_line(cursor, end);
        rejected = taken ? cursor.rejected_by : nullptr;
        step = taken ? block_step::ended : block_step::stalled;
    }
    // Of the line in progress, or the line to reject, nothing may be written: the output ends
    // after the newline of the last line written, as every line's output ends with its newline
    // and holds no other.
    const std::string_view written(out, static_cast<size_t>(cursor.at - out));
    const size_t last_newline = written.rfind(NEWLINE);
    const size_t kept = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    return {static_cast<size_t>(cursor.line_start - bytes), kept, cursor.lines,
            step == block_step::stalled, rejected};
}

template <typename L>
stripped_run strip_lines(const char *bytes, size_t length, char *out, const directive_rules &rules)
{
    return any_rule(rules) ? strip_all<L, true>(bytes, length, out, rules)
                           : strip_all<L, false>(bytes, length, out, rules);
}

} // namespace
