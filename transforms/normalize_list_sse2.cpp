#include "transforms/normalize_list_paths.h"
#include "transforms/transforms.h"

#if defined(CFGFILTER_HAVE_SSE2)

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace {

// The flags are 0 or 1 and are combined with bitwise operators rather than branches: which
// way they go depends on the data, and a mispredicted branch costs more than the work.
struct list_state {
    char *out; // next byte of the result
    unsigned in_group;
    unsigned at_start;
    unsigned pending_blank;
    unsigned comma_written;
};

// Bit i of each mask stands for byte i of a block of 64.
struct block_masks {
    uint64_t blank;
    uint64_t comma;
    uint64_t separator; // blank, comma or newline
    uint64_t special;   // separator or bracket, and every position past the end of the line
};

// Before each run of ordinary bytes: only the first run after a separator writes a comma.
void begin_item(list_state &state)
{
    *state.out = ',';
    state.out += state.pending_blank & ~state.comma_written & 1U;
    state.at_start = 0;
    state.pending_blank = 0;
    state.comma_written = 0;
}

// A run of blanks, commas and newlines, or a piece of one, acts as a whole: its commas write
// one comma, unless one was just written; its blanks, outside a group and after the first
// item, ask for a comma before the next item. Newlines count for nothing.
void put_separators(list_state &state, unsigned blanks, unsigned commas)
{
    const unsigned has_comma = commas != 0 ? 1U : 0U;
    const unsigned has_blank = blanks != 0 ? 1U : 0U;
    *state.out = ',';
    state.out += has_comma & ~state.comma_written & 1U;
    state.comma_written |= has_comma;
    state.at_start &= ~has_comma;
    state.pending_blank |= has_blank & ~state.at_start & ~state.in_group & 1U;
}

void put_bracket(list_state &state, char bracket)
{
    if (bracket == '(') { // sticks to what precedes it
        state.at_start = 0;
        state.pending_blank = 0;
        state.comma_written = 0;
    } else {
        begin_item(state);
    }
    state.in_group = bracket == '(' ? 1U : 0U;
    *state.out++ = bracket;
}

__m128i load_16(const char *bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}

uint64_t equal_bits(__m128i bytes, char byte)
{
    return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
}

block_masks classify_block(const char *line, size_t start, size_t length)
{
    block_masks masks = {};
    for (unsigned chunk = 0; chunk < 4; chunk++) {
        const __m128i bytes = load_16(line + start + size_t{16} * chunk);
        const unsigned shift = 16 * chunk;
        const uint64_t blank = equal_bits(bytes, ' ') | equal_bits(bytes, '\t');
        const uint64_t comma = equal_bits(bytes, ',');
        const uint64_t separator = blank | comma | equal_bits(bytes, '\n');
        masks.blank |= blank << shift;
        masks.comma |= comma << shift;
        masks.separator |= separator << shift;
        masks.special |= (separator | equal_bits(bytes, '(') | equal_bits(bytes, ')')) << shift;
    }
    if (length - start < 64) { // the bytes past the end, whatever they are, count as none
        const uint64_t past_end = ~uint64_t{0} << (length - start);
        masks.blank &= ~past_end;
        masks.comma &= ~past_end;
        masks.separator &= ~past_end;
        masks.special |= past_end;
    }
    return masks;
}

// The bits of a mask from bit `from` (0 to 63) up.
uint64_t from_bit(uint64_t mask, unsigned from)
{
    return mask & (~uint64_t{0} << from);
}

// The index of the lowest set bit, 64 when there is none.
unsigned lowest_bit(uint64_t mask)
{
    return mask != 0 ? static_cast<unsigned>(__builtin_ctzll(mask)) : 64;
}

// Copies the bytes [from, to) of the line to the write position. Most items fit in 32 bytes,
// which are always copied, so that the count of stores does not hinge on the item's length.
void put_run(list_state &state, const char *line, size_t from, size_t to)
{
    begin_item(state);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state.out), load_16(line + from));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state.out + 16), load_16(line + from + 16));
    for (size_t at = from + 32; at < to; at += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(state.out + (at - from)), load_16(line + at));
    }
    state.out += to - from;
}

// Works through one block of 64 bytes by its masks alone: a run of ordinary bytes, then a
// bracket or a run of separators, and again.
void normalize_block(list_state &state, const char *line, size_t start, size_t length)
{
    const block_masks masks = classify_block(line, start, length);
    const auto end = static_cast<unsigned>(length - start < 64 ? length - start : 64);
    unsigned at = 0;
    while (at < end) {
        const unsigned item_end = lowest_bit(from_bit(masks.special, at));
        if (item_end > at) {
            put_run(state, line, start + at, start + item_end);
            at = item_end;
            if (at >= end) {
                break;
            }
        }
        if ((masks.separator >> at & 1U) == 0) {
            put_bracket(state, line[start + at]);
            at++;
            continue;
        }
        const unsigned run_end = lowest_bit(from_bit(~masks.separator, at));
        const uint64_t piece = from_bit(~uint64_t{0}, at) & ~from_bit(~uint64_t{0}, run_end & 63U);
        const uint64_t run = run_end == 64 ? from_bit(~uint64_t{0}, at) : piece;
        put_separators(state, static_cast<unsigned>((masks.blank & run) != 0),
                       static_cast<unsigned>((masks.comma & run) != 0));
        at = run_end;
    }
}

} // namespace

// The line is taken in blocks of 64 bytes, each classified once by vector compares into bit
// masks; a run of ordinary bytes is then copied by vector stores, and a run of separators is
// settled as a whole from the masks. Whole vectors are loaded past the end of the line and
// stored past the write position, which is why both need room past the length of the line.
size_t normalize_list_sse2_into(const char *line, size_t length, char *out)
{
    if (length > MAX_VECTOR_LINE) {
        memcpy(out, line, length);
        return normalize_list_portable(out, length);
    }
    list_state state = {out, 0, 1, 0, 0};
    for (size_t start = 0; start < length; start += 64) {
        normalize_block(state, line, start, length);
    }
    while (state.out > out && state.out[-1] == ',') {
        state.out--;
    }
    return static_cast<size_t>(state.out - out);
}

size_t normalize_list_sse2(char *line, size_t length)
{
    return normalize_through_copy(line, length, normalize_list_sse2_into);
}

#endif
