#include "pipeline/unchanged_lines.h"

#include "pipeline/block_classify.h"
#include "pipeline/reader.h"

#if defined(CFGFILTER_AVX2_SCAN)
[[gnu::target("avx2")]] block_masks classify_block_avx2(const char *bytes,
                                                        const unchanged_rules &rules)
{
    return classify_avx2(bytes, rules);
}
#endif

block_masks classify_block_portable(const char *bytes, size_t count, const unchanged_rules &rules)
{
    return classify_portable(bytes, count, rules);
}

#if defined(__SSE2__)
block_masks classify_block_sse2(const char *bytes, const unchanged_rules &rules)
{
    return classify_sse2(bytes, rules);
}
#endif
// blank; with screening the first byte of a line that may open a directive.
static uint64_t changing_bytes(const char *block, size_t available, const block_masks &masks,
                               uint64_t line_starts, uint64_t blank_before,
                               const unchanged_rules &rules)
{
    uint64_t changing = 0;
    if (rules.strip_comments) {
        changing |= masks.hash | (masks.newline & ((masks.blank << 1) | blank_before));
    }
    return changing | directive_openers(block, available, masks, line_starts, rules);
}

line_scan scan_start(const char *bytes, size_t length, const unchanged_rules &rules)
{
    return {bytes, length, rules, 0, 0, false, 0, 0, 0, 1, 0};
}

// Without any rule only the newlines matter, and the compiler drops the rest of the work.
template <bool any_rule, bool avx2> [[gnu::always_inline]] inline void load_block(line_scan &scan)
{
    const size_t remaining = scan.length - scan.block_start;
    const size_t count = remaining < BLOCK_SIZE ? remaining : BLOCK_SIZE;
    const char *block = scan.bytes + scan.block_start;
    const unchanged_rules no_rules = {false, false, false};
    const unchanged_rules &rules = any_rule ? scan.rules : no_rules;
    const block_masks masks = avx2 && count == BLOCK_SIZE ? classify_avx2(block, rules)
                                                          : classify_block(block, count, rules);
    const uint64_t line_starts = (masks.newline << 1U) | scan.carry_start;
    scan.newlines = masks.newline;
    scan.changing =
        any_rule ? changing_bytes(block, remaining, masks, line_starts, scan.carry_blank, rules)
                 : 0;
    scan.live = ~uint64_t{0};
    scan.carry_start = masks.newline >> 63U;
    scan.carry_blank = masks.blank >> 63U;
    scan.have_block = true;
}

static void next_block(line_scan &scan)
{
    scan.block_start += BLOCK_SIZE;
    scan.have_block = false;
}

// Hands out the whole lines of the block in hand that end before its first changing byte.
// False when one of them is over-long.
template <bool avx2>
[[gnu::always_inline]] inline bool take_unchanged_lines(line_scan &scan, size_t &unchanged,
                                                        uint64_t &lines)
{
    const uint64_t changing = scan.changing & scan.live;
    const uint64_t ends = scan.newlines & scan.live &
                          (changing != 0 ? bits_below(__builtin_ctzll(changing)) : ~uint64_t{0});
    if (ends == 0) {
        return true;
    }
    // Lines that end after the first newline of a block are shorter than the block.
    const size_t first_end = scan.block_start + static_cast<size_t>(__builtin_ctzll(ends)) + 1;
    if (first_end - scan.line_start > MAX_LINE_LENGTH) {
        return false;
    }
    const auto last = static_cast<unsigned>(63 - __builtin_clzll(ends));
    unchanged += scan.block_start + last + 1 - scan.line_start;
    lines += avx2 ? static_cast<unsigned>(__builtin_popcountll(ends)) : count_bits(ends);
    scan.line_start = scan.block_start + last + 1;
    scan.live &= ~bits_below(last) & ~(uint64_t{1} << last);
    return true;
}

// Hands out the line that holds the first changing byte of the block in hand, following it
// into later blocks for its newline; false when it has none or is over-long.
template <bool any_rule, bool avx2>
[[gnu::always_inline]] inline bool take_changed_line(line_scan &scan, size_t &changed,
                                                     size_t &first_change)
{
    const uint64_t changing = scan.changing & scan.live;
    const auto first = static_cast<unsigned>(__builtin_ctzll(changing));
    first_change = scan.block_start + first - scan.line_start;
    uint64_t after = scan.newlines & ~bits_below(first);
    while (after == 0) {
        next_block(scan);
        if (scan.block_start >= scan.length ||
            scan.block_start - scan.line_start > MAX_LINE_LENGTH) {
            return false;
        }
        load_block<any_rule, avx2>(scan);
        after = scan.newlines;
    }
    const auto end = static_cast<unsigned>(__builtin_ctzll(after));
    const size_t length = scan.block_start + end + 1 - scan.line_start;
    if (length > MAX_LINE_LENGTH) {
        return false;
    }
    changed = length;
    scan.line_start += length;
    scan.live = end == 63 ? 0 : ~bits_below(end + 1);
    if (scan.live == 0) {
        next_block(scan);
    }
    return true;
}

// The step is kept in locals, which the compiler can keep in registers.
template <bool any_rule, bool avx2>
[[gnu::always_inline]] inline scan_step scan_lines(line_scan &scan)
{
    size_t unchanged = 0;
    uint64_t lines = 0;
    size_t changed = 0;
    size_t first_change = 0;
    while (scan.block_start < scan.length) {
        if (!scan.have_block) {
            load_block<any_rule, avx2>(scan);
        }
        if (!take_unchanged_lines<avx2>(scan, unchanged, lines)) {
            break;
        }
        if ((scan.changing & scan.live) != 0) {
            if (!take_changed_line<any_rule, avx2>(scan, changed, first_change)) {
                scan.block_start = scan.length; // read_line() takes the rest
            }
            return {unchanged, lines, changed, first_change};
        }
        next_block(scan);
    }
    scan.block_start = scan.length;
    return {unchanged, lines, changed, first_change};
}

// The newlines of the 64 bytes at `block`, BLOCK_SIZE of which are there to read.
template <bool avx2> [[gnu::always_inline]] inline uint64_t newlines_of(const char *block)
{
    const unchanged_rules no_rules = {false, false, false};
    return avx2 ? classify_avx2(block, no_rules).newline
                : classify_block(block, BLOCK_SIZE, no_rules).newline;
}

#if defined(CFGFILTER_AVX2_SCAN)

constexpr size_t LINE_GROUP = 128;

// Counts the newlines of whole groups of 128 bytes from `block`, which begins a line, for as long
// as each group has one: every line then ends within two groups, far inside the limit, and
// nothing else needs looking at. Returns where it stopped. The count is kept in the 32 byte
// lanes of a vector, and summed up every 63 groups, the most that a lane can hold.
[[gnu::target("avx2")]] static size_t count_lines_of_groups(const char *bytes, size_t block,
                                                            size_t length, uint64_t &lines)
{
    const __m256i newline = _mm256_set1_epi8('\n');
    __m256i sums = _mm256_setzero_si256();
    bool going = true;
    while (going && block + LINE_GROUP <= length) {
        __m256i lanes = _mm256_setzero_si256();
        for (unsigned round = 0; round < 63 && block + LINE_GROUP <= length; round++) {
            const auto *group = reinterpret_cast<const __m256i *>(bytes + block);
            const __m256i first = _mm256_cmpeq_epi8(_mm256_loadu_si256(group), newline);
            const __m256i second = _mm256_cmpeq_epi8(_mm256_loadu_si256(group + 1), newline);
            const __m256i third = _mm256_cmpeq_epi8(_mm256_loadu_si256(group + 2), newline);
            const __m256i fourth = _mm256_cmpeq_epi8(_mm256_loadu_si256(group + 3), newline);
            const __m256i any =
                _mm256_or_si256(_mm256_or_si256(first, second), _mm256_or_si256(third, fourth));
            if (_mm256_testz_si256(any, any) != 0) {
                going = false;
                break;
            }
            // Each compare gives -1 a newline, so their sum takes away up to 4 a lane.
            lanes = _mm256_sub_epi8(lanes, _mm256_add_epi8(_mm256_add_epi8(first, second),
                                                           _mm256_add_epi8(third, fourth)));
            block += LINE_GROUP;
        }
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(lanes, _mm256_setzero_si256()));
    }
    alignas(32) uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(parts), sums);
    lines += parts[0] + parts[1] + parts[2] + parts[3];
    return block;
}

// Where the line begins that the group before `end` leaves unfinished; that group has a newline.
[[gnu::target("avx2")]] static size_t after_last_newline(const char *bytes, size_t end)
{
    const unchanged_rules no_rules = {false, false, false};
    const uint64_t high = classify_avx2(bytes + end - BLOCK_SIZE, no_rules).newline;
    if (high != 0) {
        return end - static_cast<size_t>(__builtin_clzll(high));
    }
    const uint64_t low = classify_avx2(bytes + end - 2 * BLOCK_SIZE, no_rules).newline;
    return end - BLOCK_SIZE - static_cast<size_t>(__builtin_clzll(low));
}

#endif

// Plain copying needs only where the last whole line ends, how many lines there are and that
// none is over-long, so its loop keeps just that, in locals: kept in the scan, which the loads
// of the bytes might alias, it would be stored and reloaded around every block. A line that
// has not ended within MAX_LINE_LENGTH bytes of its start is over-long; the distance to the
// first newline of a block tells that for the line that ends there, the lines after it in the
// block being shorter than the block.
template <bool avx2> [[gnu::always_inline]] inline scan_step scan_plain_lines(line_scan &scan)
{
    const char *const bytes = scan.bytes;
    const size_t length = scan.length;
    const size_t start = scan.line_start;
    size_t line_start = start;
    uint64_t lines = 0;
    size_t block = scan.block_start;
    bool over_long = false;
    while (!over_long && block + BLOCK_SIZE <= length) {
        // Whole groups go by the count alone while the line in progress cannot pass the limit
        // in the next one; the blocks of a group without a newline go one by one.
        size_t stop = length;
#if defined(CFGFILTER_AVX2_SCAN)
        if constexpr (avx2) {
            if (block + LINE_GROUP - line_start <= MAX_LINE_LENGTH) {
                const size_t after = count_lines_of_groups(bytes, block, length, lines);
                line_start = after > block ? after_last_newline(bytes, after) : line_start;
                block = after;
            }
            stop = block + LINE_GROUP < length ? block + LINE_GROUP : length;
        }
#endif
        for (; block + BLOCK_SIZE <= stop; block += BLOCK_SIZE) {
            const uint64_t newlines = newlines_of<avx2>(bytes + block);
            const unsigned first = newlines != 0 ? __builtin_ctzll(newlines) : 64;
            if (block + first + 1 - line_start > MAX_LINE_LENGTH) {
                over_long = true;
                break;
            }
            lines +=
                avx2 ? static_cast<unsigned>(__builtin_popcountll(newlines)) : count_bits(newlines);
            line_start = newlines != 0 ? block + 64 - __builtin_clzll(newlines) : line_start;
        }
    }
    if (!over_long && block < length) { // the bytes after the last block
        const unchanged_rules no_rules = {false, false, false};
        const uint64_t newlines =
            classify_portable(bytes + block, length - block, no_rules).newline;
        if (newlines != 0 &&
            block + __builtin_ctzll(newlines) + 1 - line_start <= MAX_LINE_LENGTH) {
            lines += count_bits(newlines);
            line_start = block + 64 - __builtin_clzll(newlines);
        }
    }
    scan.line_start = line_start;
    scan.block_start = length;
    return {line_start - start, lines, 0, 0};
}

#if defined(CFGFILTER_AVX2_SCAN)

// Where the processor has AVX2 (and with it POPCNT), the masks are made 32 bytes at a time and
// the newlines counted in one instruction.
[[gnu::target("avx2,popcnt")]] static scan_step scan_plain_avx2(line_scan &scan)
{
    return scan_plain_lines<true>(scan);
}

[[gnu::target("avx2,popcnt")]] static scan_step scan_rules_avx2(line_scan &scan)
{
    return scan_lines<true, true>(scan);
}

#endif

static bool any_rule(const unchanged_rules &rules)
{
    return rules.strip_comments || rules.blank_file_directives || rules.screen_directives;
}

scan_step scan_next_baseline(line_scan &scan)
{
    return any_rule(scan.rules) ? scan_lines<true, false>(scan) : scan_plain_lines<false>(scan);
}

scan_step scan_next(line_scan &scan)
{
#if defined(CFGFILTER_AVX2_SCAN)
    if (have_avx2()) {
        return any_rule(scan.rules) ? scan_rules_avx2(scan) : scan_plain_avx2(scan);
    }
#endif
    return scan_next_baseline(scan);
}
