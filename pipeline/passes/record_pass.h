// -n: records, each built where it is to go in the output buffer (see pipeline/passes.h).
//
// The value of a record is the line with its comment stripped, then its list normalised: the
// line with every separator dropped, except that a run of separators between two items may
// leave one comma. Each block is classified once for all the lines that start in it: which
// bytes of the whole block are kept, and which runs leave a comma, is settled with bit masks,
// the block is packed once, and each line's record is then written from the packed bytes. No
// branch decides anything about a byte, and a line costs a few fixed stores on top of its bytes.
//
// A run of blanks and commas leaves a comma when it holds a comma, or when it lies outside a
// group, does not begin its line and is not followed by a "(" (which sticks to what precedes
// it); a run at the end of the line leaves nothing. The comma is kept in place of the run's
// last byte. The comment ends the list and acts as an item that a run of blanks does not
// separate, like "("; a comment in the first column leaves nothing.
//
// The masks run across the lines of a block, but nothing of a line may reach the next: every
// carry that runs along a mask stops at a newline.
#pragma once

#include "pipeline/passes/block.h"

namespace {

/// a + b and the carry in, for a `b` that has no bit that `a` lacks; the carry out replaces the
/// carry in. The carry goes in as bit 0 of b: where b has that bit already, a + b has bit 0 clear
/// and the sum differs from the true one at bit 0 alone, which no user of the sum looks at.
[[gnu::always_inline]] inline uint64_t add_carrying(uint64_t a, uint64_t b, uint64_t &carry)
{
    uint64_t sum = 0;
    carry = static_cast<uint64_t>(__builtin_add_overflow(a, b | carry, &sum));
    return sum;
}

/// The spans that run from each bit of `starts` through the ones of `through` after it, each
/// with the first zero of `through` that ends it, and not the start itself unless a span runs
/// into it; `starts` has no bit that `through` lacks. A bit added at the start of a run of ones
/// carries through the run, so what the sum holds beyond its addends is where the carries went:
/// from the "#" of "a#b#\n" through all but newlines, the bits of "b#\n".
[[gnu::always_inline]] inline uint64_t spans_after(uint64_t starts, uint64_t through,
                                                   uint64_t &carry)
{
    const uint64_t carry_in = carry;
    return (add_carrying(through, starts, carry) ^ through ^ starts) | carry_in;
}

/// What a block hands on to the next, each 0 or 1: the carries out of its mask additions, and
/// whether its last byte is a separator.
struct list_carries {
    uint64_t comment;
    uint64_t comma;
    uint64_t lead;
    uint64_t group;
    uint64_t separator;
};

/// The bytes of a block to keep, of which the separators become commas, and whether a comma goes
/// before the block's first byte (for a run that ended in the block before).
struct block_plan {
    uint64_t keep;
    unsigned comma_first;
};

/// The comment of each line runs from its first "#" to its newline, and a group from "(" to the
/// first ")" or newline. A carry added at a comma, or at the first byte of a line, runs through
/// the run of separators that holds it and lands on the byte after the run: so the runs with a
/// comma are found, and the runs that begin a line. Newlines are in no run of separators, and
/// end comments and groups, so no carry crosses one.
[[gnu::always_inline]] inline block_plan plan_block(const block_masks &masks, uint64_t line_starts,
                                                    list_carries &carries)
{
    const uint64_t not_newline = ~masks.newline;
    const uint64_t in_comment = spans_after(masks.hash, not_newline, carries.comment);
    const uint64_t hash = masks.hash & ~in_comment; // the first of each line
    const uint64_t valid = not_newline & ~in_comment & ~(hash & line_starts);

    const uint64_t separator = (masks.blank | masks.comma) & valid;
    const uint64_t items = valid & ~separator;
    const uint64_t after_run = separator << 1U | carries.separator;
    carries.separator = separator >> 63U;
    const uint64_t after_comma = add_carrying(separator, masks.comma & valid, carries.comma);
    const uint64_t after_lead = add_carrying(separator, separator & line_starts, carries.lead);
    const uint64_t in_group =
        spans_after(masks.open, ~(masks.close | masks.newline), carries.group);

    const uint64_t no_blank_comma = in_group | after_lead | masks.open | hash;
    const uint64_t comma_before = items & (after_comma | (after_run & ~no_blank_comma));
    return {items | comma_before >> 1U, static_cast<unsigned>(comma_before & 1U)};
}

constexpr unsigned RECORD_CLASSES = NEWLINES | COMMENTS | BLANK_BYTES | LIST_BYTES;

/// Whether the line's first byte may begin a directive to blank, whose line then has no record.
inline bool may_be_blanked(char first)
{
    bool may = false;
    for (const char initial : BLANKED_INITIALS) {
        may |= first == initial;
    }
    return may;
}

/// Heads of this length or less are stored in one piece.
constexpr size_t SHORT_HEAD = 16;

/// What the compiler settles once for a batch, so that the loop holds no test of it, nor a call
/// where none is needed: a call costs the loop the vector registers that it keeps across it.
struct batch_form {
    bool drop_directives; // as record_format::drop_blanked_directives
    bool long_head;       // the head is longer than PASS_OVERRUN, and copied by the library
};

/// What does not change in a batch. Places are pointers rather than offsets, which takes fewer
/// registers in the loop.
struct record_batch_setup {
    const char *end; // of the bytes
    std::string_view name;
    char *last_record_at; // the last place where the room holds any record
    size_t head_length;
    const char *head; // PASS_OVERRUN bytes, the head first, when it fits
};

/// Where a batch of records stands. Kept in the locals of write_block_by_block(), which the
/// stores of the records cannot reach, so that it stays in registers.
struct record_cursor {
    char *at;         // where the next byte of the value of the line in progress goes
    char *record_at;  // where the record of the line in progress begins
    const char *line; // the line in progress
    uint64_t lines;   // lines ended
    list_carries carries;
};

/// The packed bytes of a block, with room for the 64 bytes read from any place in them.
struct packed_block {
    char bytes[2 * BLOCK_SIZE];
};

/// Begins the record of the line in progress; false, with nothing written, when the room left
/// might not hold it. A head that fits is stored in a copy of 16 or 64 bytes.
template <batch_form form>
[[gnu::always_inline]] inline bool begin_record(const record_batch_setup &setup,
                                                record_cursor &cursor)
{
    if (cursor.at > setup.last_record_at) {
        return false;
    }
    if constexpr (form.long_head) {
        put_record_head(cursor.at, setup.name);
    } else if (setup.head_length <= SHORT_HEAD) {
        memcpy(cursor.at, setup.head, SHORT_HEAD);
    } else {
        memcpy(cursor.at, setup.head, PASS_OVERRUN);
    }
    cursor.record_at = cursor.at;
    cursor.at += setup.head_length;
    return true;
}

/// Adds the value bytes of the line in progress that lie in `packed` from `from` to `to`. All 64
/// bytes from `from` are copied, so that no copy takes a branch on its length.
template <typename L>
[[gnu::always_inline]] inline void add_value(record_cursor &cursor, const packed_block &packed,
                                             size_t from, size_t to)
{
    L::copy(packed.bytes + from, cursor.at);
    cursor.at += to - from;
}

/// Ends the record of the line in progress at its newline, before `end`. A line whose value is
/// empty, or that opens a directive to blank when those are dropped, keeps no record: a
/// directive is blanked before its list is normalised, and whether a line opens one does not
/// hang on its comment.
template <batch_form form>
[[gnu::always_inline]] inline void end_record(const record_batch_setup &setup,
                                              record_cursor &cursor, const char *end)
{
    bool kept = cursor.at != cursor.record_at + setup.head_length;
    if constexpr (form.drop_directives) {
        const char *line = cursor.line;
        kept = kept &&
               !(may_be_blanked(*line) && opened_directive(line, static_cast<size_t>(end - line),
                                                           directive_action::blank) != nullptr);
    }
    put_record_tail(cursor.at);
    cursor.at = kept ? cursor.at + RECORD_CLOSE.size() : cursor.record_at;
    cursor.line = end;
    cursor.lines++;
}

/// How a block leaves the batch.
enum class block_outcome {
    taken,   // on to the next block
    stalled, // at a line that is not whole within the bytes or the line limit
    full,    // at a line whose record the room left might not hold
};

/// Writes the records of the lines that end in the block at `block`, and begins the next.
template <typename L, batch_form form>
[[gnu::always_inline]] inline block_outcome
write_block_records(const record_batch_setup &setup, record_cursor &cursor, const char *block)
{
    const directive_rules no_rules = {false, false};
    const typename L::block bytes = L::load(block);
    block_masks masks = classify<L, RECORD_CLASSES>(bytes, no_rules);
    masks.newline &= bits_of_first(static_cast<size_t>(setup.end - block));
    // The line limit, with the places counted from the line in progress.
    if (!ends_in_time(0, static_cast<size_t>(block - cursor.line), masks.newline)) {
        return block_outcome::stalled;
    }
    const uint64_t line_starts = masks.newline << 1U | uint64_t{cursor.line == block};
    const block_plan plan = plan_block(masks, line_starts, cursor.carries);
    // A kept separator is the comma that stands for its run. The only blanks kept are such
    // separators, so every blank may become a comma.
    packed_block packed;
    const char *packed_end =
        L::pack(replace_known<L, BLANKS>(bytes, masks.blank, LIST_COMMA), plan.keep, packed.bytes);

    *cursor.at = LIST_COMMA; // the comma of a run that ended with the block before
    cursor.at += plan.comma_first;
    size_t from = 0;
    for (uint64_t ends = masks.newline; ends != 0; ends &= ends - 1) {
        const unsigned end = index_of_lowest(ends);
        const size_t to = L::count(plan.keep & bits_below(end));
        add_value<L>(cursor, packed, from, to);
        from = to;
        end_record<form>(setup, cursor, block + end + 1);
        if (!begin_record<form>(setup, cursor)) {
            return block_outcome::full;
        }
    }
    add_value<L>(cursor, packed, from, static_cast<size_t>(packed_end - packed.bytes));
    return block_outcome::taken;
}

template <typename L, batch_form form>
record_batch write_block_by_block(const char *bytes, const record_batch_setup &setup, char *out)
{
    record_cursor cursor = {out, out, bytes, 0, {0, 0, 0, 0, 0}};
    block_outcome outcome =
        begin_record<form>(setup, cursor) ? block_outcome::taken : block_outcome::full;
    for (const char *block = bytes; block < setup.end && outcome == block_outcome::taken;
         block += BLOCK_SIZE) {
        outcome = write_block_records<L, form>(setup, cursor, block);
    }
    // The line in progress is not written: without room, it has not begun. At the end of the
    // bytes it is not whole, or there is none: the pass stalls there too.
    const bool full = outcome == block_outcome::full;
    const char *end = full ? cursor.at : cursor.record_at;
    return {static_cast<size_t>(cursor.line - bytes), static_cast<size_t>(end - out), cursor.lines,
            !full};
}

template <typename L>
record_batch write_records(const char *bytes, size_t available, const record_format &format,
                           char *out, size_t room)
{
    const size_t most = record_pass_room(format.name.size());
    if (room < most) {
        return {0, 0, 0, false};
    }
    char head[PASS_OVERRUN] = {};
    const size_t head_length = format.name.size() + RECORD_OPEN.size();
    const bool long_head = head_length > sizeof head;
    if (!long_head) {
        put_record_head(head, format.name);
    }
    const record_batch_setup setup = {bytes + available, format.name, out + (room - most),
                                      head_length, head};
    if (format.drop_blanked_directives) {
        return long_head ? write_block_by_block<L, batch_form{true, true}>(bytes, setup, out)
                         : write_block_by_block<L, batch_form{true, false}>(bytes, setup, out);
    }
    return long_head ? write_block_by_block<L, batch_form{false, true}>(bytes, setup, out)
                     : write_block_by_block<L, batch_form{false, false}>(bytes, setup, out);
}

} // namespace
