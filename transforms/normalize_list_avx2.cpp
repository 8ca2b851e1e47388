#include "transforms/normalize_list_paths.h"
#include "transforms/record_batch.h"
#include "transforms/transforms.h"

#if defined(CFGFILTER_HAVE_AVX2_FORM)

#include <array>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

// The result of normalising a list is the line with every separator dropped, except that a run
// of separators between two items may leave one comma. Which runs do is settled for a whole
// block of 64 bytes at once with bit masks, and the block is then packed by byte shuffles, so
// that the work per line does not depend on how its items fall: no branch decides anything
// about a byte.
//
// A run of blanks, commas and newlines leaves a comma when it holds a comma, or when it holds a
// blank, lies outside a group, is not the run before the first item, and is not followed by a
// "(" (which sticks to what precedes it); a run at the end of the line leaves nothing. The
// comma is kept in place of the run's last byte.

namespace {

constexpr size_t BLOCK = 64;

// For each 8-bit mask, the shuffle that gathers the bytes whose bits are set to the front.
constexpr std::array<uint64_t, 256> make_pack_table()
{
    std::array<uint64_t, 256> table = {};
    for (unsigned mask = 0; mask < 256; mask++) {
        uint64_t shuffle = 0;
        unsigned taken = 0;
        for (unsigned bit = 0; bit < 8; bit++) {
            if ((mask >> bit & 1U) != 0) {
                shuffle |= uint64_t{bit} << (8 * taken++);
            }
        }
        table[mask] = shuffle;
    }
    return table;
}

constexpr std::array<uint64_t, 256> PACK_TABLE = make_pack_table();

// What a block hands on to the next: the carries out of its three mask additions, whether an
// item has been seen, and, for a record line, whether its comment has begun.
struct list_carries {
    unsigned char comma;
    unsigned char blank;
    unsigned char group;
    uint64_t seen_item;      // all ones once the line has had an item
    uint64_t before_comment; // all ones until the first "#" of a record line
};

struct byte_classes {
    __m256i separator[2]; // blank, comma or newline, per byte
    uint64_t blank;
    uint64_t comma;
    uint64_t open;
    uint64_t close;
    uint64_t newline; // only for record lines
    uint64_t hash;    // only for record lines
};

// A block of 64 bytes as loaded, with its classes.
struct loaded_block {
    __m256i halves[2];
    byte_classes classes;
};

[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t bits_of(const __m256i (&halves)[2])
{
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(halves[0]));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(halves[1]));
    return low | uint64_t{high} << 32U;
}

[[gnu::target("avx2"), gnu::always_inline]] inline uint64_t equal_bits(const __m256i (&halves)[2],
                                                                       char byte)
{
    const __m256i wanted = _mm256_set1_epi8(byte);
    const __m256i equal[2] = {_mm256_cmpeq_epi8(halves[0], wanted),
                              _mm256_cmpeq_epi8(halves[1], wanted)};
    return bits_of(equal);
}

template <bool record>
[[gnu::target("avx2"), gnu::always_inline]] inline loaded_block load_block(const char *bytes)
{
    loaded_block block = {{_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32))},
                          {}};
    byte_classes &classes = block.classes;
    __m256i newline[2];
    for (unsigned i = 0; i < 2; i++) {
        const __m256i half = block.halves[i];
        const __m256i blank = _mm256_or_si256(_mm256_cmpeq_epi8(half, _mm256_set1_epi8(' ')),
                                              _mm256_cmpeq_epi8(half, _mm256_set1_epi8('\t')));
        const __m256i comma = _mm256_cmpeq_epi8(half, _mm256_set1_epi8(','));
        newline[i] = _mm256_cmpeq_epi8(half, _mm256_set1_epi8('\n'));
        classes.separator[i] = _mm256_or_si256(_mm256_or_si256(blank, comma), newline[i]);
        const auto shift = 32 * i;
        classes.blank |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(blank))} << shift;
        classes.comma |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(comma))} << shift;
    }
    classes.open = equal_bits(block.halves, '(');
    classes.close = equal_bits(block.halves, ')');
    if (record) {
        classes.newline = bits_of(newline);
        classes.hash = equal_bits(block.halves, '#');
    }
    return block;
}

// The bytes of a block to keep, and whether a comma goes before the block's first byte (for a
// run that ended in the block before).
struct block_plan {
    uint64_t keep;
    unsigned comma_first;
};

// Runs of separators are found by adding: a bit added at the start of a run of ones carries
// through the run and lands on the byte after it, so (runs + marks) & ~runs has a bit on each
// byte after a run that holds one of the marks. The same carry, through everything but ")",
// from each "(", marks the bytes inside a group. A run of blanks before a byte in `sticky`
// leaves no comma.
[[gnu::target("avx2"), gnu::always_inline]] inline block_plan
plan_block(const byte_classes &classes, uint64_t valid, uint64_t sticky, list_carries &carries)
{
    const uint64_t separator = bits_of(classes.separator) & valid;
    const uint64_t blank = classes.blank & valid;
    const uint64_t comma = classes.comma & valid;
    unsigned long long after_comma = 0;
    unsigned long long after_blank = 0;
    unsigned long long group_sum = 0;
    carries.comma = _addcarry_u64(carries.comma, separator, comma, &after_comma);
    carries.blank = _addcarry_u64(carries.blank, separator, blank, &after_blank);
    const uint64_t not_close = ~classes.close;
    carries.group = _addcarry_u64(carries.group, not_close, classes.open, &group_sum);
    const uint64_t in_group = group_sum ^ not_close ^ classes.open;

    const uint64_t items = ~separator & valid;
    const uint64_t first_item = items & (0 - items) & ~carries.seen_item;
    carries.seen_item |= 0 - static_cast<uint64_t>(items != 0);

    const uint64_t comma_before =
        items & (after_comma | (after_blank & ~in_group & ~first_item & ~sticky));
    return {items | comma_before >> 1U, static_cast<unsigned>(comma_before & 1U)};
}

// Stores the kept bytes of 16 at the write position, eight at a time; up to 8 bytes past the
// new write position are overwritten.
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline char *pack_16(char *out, __m128i bytes,
                                                                        unsigned keep)
{
    const unsigned low = keep & 0xFFU;
    const unsigned high = keep >> 8U;
    const __m128i shuffle =
        _mm_set_epi64x(static_cast<long long>(PACK_TABLE[high] + 0x0808080808080808ULL),
                       static_cast<long long>(PACK_TABLE[low]));
    const __m128i packed = _mm_shuffle_epi8(bytes, shuffle);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
    out += __builtin_popcount(low);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpackhi_epi64(packed, packed));
    return out + __builtin_popcount(high);
}

[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline char *
pack_block(const loaded_block &block, const block_plan &plan, char *out)
{
    *out = ',';
    out += plan.comma_first;
    // A kept separator is the comma that stands for its run.
    const __m256i comma = _mm256_set1_epi8(',');
    for (unsigned i = 0; i < 2; i++) {
        const __m256i bytes =
            _mm256_blendv_epi8(block.halves[i], comma, block.classes.separator[i]);
        const auto keep = static_cast<uint32_t>(plan.keep >> (32 * i));
        out = pack_16(out, _mm256_castsi256_si128(bytes), keep & 0xFFFFU);
        out = pack_16(out, _mm256_extracti128_si256(bytes, 1), keep >> 16U);
    }
    return out;
}

uint64_t bits_below(size_t count)
{
    return count >= BLOCK ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

} // namespace

[[gnu::target("avx2,popcnt")]] size_t normalize_list_avx2_into(const char *line, size_t length,
                                                               char *out)
{
    if (length > MAX_VECTOR_LINE) {
        memcpy(out, line, length);
        return normalize_list_portable(out, length);
    }
    list_carries carries = {0, 0, 0, 0, ~uint64_t{0}};
    char *at = out;
    for (size_t start = 0; start < length; start += BLOCK) {
        const loaded_block block = load_block<false>(line + start);
        const block_plan plan =
            plan_block(block.classes, bits_below(length - start), block.classes.open, carries);
        at = pack_block(block, plan, at);
    }
    return static_cast<size_t>(at - out);
}

// A record's value is the list of the line before its first "#", with its trailing blanks cut,
// and a "#" after it when the comment follows anything; a comment in the first column leaves
// nothing. So the "#" ends the list and acts as an item that a run of blanks does not
// separate, like "(".
[[gnu::target("avx2,popcnt"), gnu::always_inline]] inline record_value
take_record_value(const char *line, size_t available, size_t longest, char *out)
{
    // A newline past the longest line is not looked for, which also bounds what is written.
    const size_t window = available < longest ? available : longest;
    list_carries carries = {0, 0, 0, 0, ~uint64_t{0}};
    char *at = out;
    for (size_t start = 0; start < window; start += BLOCK) {
        const loaded_block block = load_block<true>(line + start);
        const uint64_t present = bits_below(window - start);
        const uint64_t newline = block.classes.newline & present;
        const uint64_t end = newline & (0 - newline);
        const uint64_t in_line = (end - 1) & present & carries.before_comment;
        const uint64_t hash = block.classes.hash & in_line;
        const uint64_t first_hash = hash & (0 - hash);
        carries.before_comment &= 0 - static_cast<uint64_t>(first_hash == 0);
        const uint64_t comment_first = 0 - static_cast<uint64_t>(start == 0 && (hash & 1U) != 0);
        const uint64_t valid = in_line & ((first_hash - 1) | first_hash) & ~comment_first;
        const block_plan plan =
            plan_block(block.classes, valid, block.classes.open | first_hash, carries);
        at = pack_block(block, plan, at);
        if (end != 0) {
            return {start + static_cast<size_t>(__builtin_ctzll(end)) + 1,
                    static_cast<size_t>(at - out)};
        }
    }
    return {0, 0};
}

[[gnu::target("avx2,popcnt")]] record_value
record_value_avx2_into(const char *line, size_t available, size_t longest, char *out)
{
    return take_record_value(line, available, longest, out);
}

// Writes the head of a record, name and opening brace, with two vector stores where it fits in
// them; the value is built after it, over what the stores wrote past it.
struct record_head {
    __m256i halves[2];
    bool short_enough;
};

constexpr size_t SHORT_HEAD = 64;
static_assert(SHORT_HEAD <= NORMALIZE_ROOM, "the stores of a short head stay inside its room");

[[gnu::target("avx2")]] record_head make_head(const record_format &format)
{
    record_head head = {};
    head.short_enough = format.name_length + 2 <= SHORT_HEAD;
    if (head.short_enough) {
        char bytes[SHORT_HEAD] = {};
        put_head(bytes, format);
        head.halves[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes));
        head.halves[1] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32));
    }
    return head;
}

[[gnu::target("avx2,popcnt")]] record_batch write_records_avx2(const char *bytes, size_t available,
                                                               size_t longest,
                                                               const record_format &format,
                                                               char *out, size_t room)
{
    const record_head head = make_head(format);
    const size_t most = record_room(format, longest);
    record_batch batch = {0, 0, 0, false};
    while (room - batch.written >= most) {
        char *record = next_record(batch, out);
        char *value_at = record + format.name_length + 2;
        if (head.short_enough) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(record), head.halves[0]);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(record + 32), head.halves[1]);
        } else {
            value_at = put_head(record, format);
        }
        const record_value value =
            take_record_value(bytes + batch.taken, available - batch.taken, longest, value_at);
        if (!take_record(batch, bytes, value, format, out)) {
            break;
        }
    }
    // A new object, so that the batch is not built in the caller's memory, where every byte
    // store might change it.
    return record_batch{batch.taken, batch.written, batch.lines, batch.stalled};
}

size_t normalize_list_avx2(char *line, size_t length)
{
    return normalize_through_copy(line, length, normalize_list_avx2_into);
}

bool have_avx2_normalize()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

#endif
