// -n: records, each built where it is to go in the output buffer (see pipeline/passes.h).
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
#pragma once

#include "pipeline/passes/block.h"

namespace {

/// What a block hands on to the next: the carries out of its three mask additions, whether an
/// item has been seen, and whether the comment has begun.
struct list_carries {
    uint64_t comma;
    uint64_t blank;
    uint64_t group;
    uint64_t seen_item;      // all ones once the line has had an item
    uint64_t before_comment; // all ones until the first "#"
};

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
    // What the sum holds beyond the two addends is its carries: in "a(b c)d" the carry from "("
    // runs through "b c" and stops on ")", so the bits of "b c)" are set.
    const uint64_t in_group = group_sum ^ not_close ^ masks.open;

    const uint64_t items = ~separator & valid;
    const uint64_t first_item = lowest_bit(items) & ~carries.seen_item;
    carries.seen_item |= all_ones_if(items != 0);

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

/// Whether the record pass keeps the masks of blocks for the lines that share them. A layer that
/// compares no more than the eight bytes of a word at a time takes many operations a mask, more
/// than keeping them costs; a wider one classifies a block in a few instructions.
template <typename L> constexpr bool SHARES_MASKS = L::BYTES_PER_COMPARE <= 8;

/// The masks of the 64 bytes at each place where a record pass looks. Where the masks are shared
/// (SHARES_MASKS), they are made for the blocks at whole steps of 64 bytes from the start of the
/// bytes, the block in hand and the one after it, and joined: the short lines of records share
/// their blocks, each classified once for all the lines it holds. The other kernels classify
/// the bytes where they look, which costs them less than a branch on where a line falls.
template <typename L> class classified_blocks {
  public:
    classified_blocks(const char *bytes, size_t length)
        : bytes_(bytes), length_(length), masks_{classified(0), classified(1)}
    {
    }

    /// The masks of the 64 bytes from `offset`, which is below the length and never goes back.
    block_masks at(size_t offset)
    {
        if constexpr (!SHARES_MASKS<L>) {
            const directive_rules no_rules = {false, false};
            return classify<L, RECORD_CLASSES>(L::load(bytes_ + offset), no_rules);
        }
        const size_t block = offset / BLOCK_SIZE;
        if (block != first_) {
            move_to_block(block);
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

    void move_to_block(size_t block)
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
        const uint64_t end = lowest_bit(newline);
        const uint64_t in_line = (end - 1) & present & carries.before_comment;
        const uint64_t hash = masks.hash & in_line;
        const uint64_t first_hash = lowest_bit(hash);
        carries.before_comment &= all_ones_if(first_hash == 0);
        const uint64_t comment_first = all_ones_if(start == 0 && (hash & 1U) != 0);
        const uint64_t valid = in_line & ((first_hash - 1) | first_hash) & ~comment_first;
        const uint64_t separator = (masks.blank | masks.comma | masks.newline) & valid;
        const block_plan plan =
            plan_block(masks, separator, valid, masks.open | first_hash, carries);
        // A kept separator is the comma that stands for its run.
        *at = LIST_COMMA;
        at += plan.comma_first;
        at = L::pack(L::replace(bytes_here, separator, LIST_COMMA), plan.keep, at);
        if (end != 0) {
            return {start + index_of_lowest(end) + 1, static_cast<size_t>(at - out)};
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
    char head[PASS_OVERRUN] = {};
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

} // namespace
