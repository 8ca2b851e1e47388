// The classification of input blocks into bit masks that the scans over the read buffer share:
// one bit a byte, 64 bytes at a time, with a portable form, an SSE2 one and, where the
// processor has it, an AVX2 one. Everything here is inlined, so that it is compiled for the
// processor of the loop that calls it.
#pragma once

#include "pipeline/unchanged_lines.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr size_t BLOCK_SIZE = 64;

#if defined(__SSE2__)
static inline uint64_t equal_mask(const __m128i (&chunks)[4], char byte);
static inline uint64_t equal_any_mask(const __m128i (&chunks)[4], char one, char other);
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
[[gnu::target("avx2")]] static inline uint64_t equal_mask(const __m256i (&halves)[2], char byte);
[[gnu::target("avx2")]] static inline uint64_t equal_any_mask(const __m256i (&halves)[2], char one,
                                                              char other);
#endif

// The masks that the rules ask for, from loaded chunks of a block; equal_mask() is overloaded
// for each vector width. Always inlined, so that it is compiled for the caller's processor.
template <typename Chunks>
[[gnu::always_inline]] inline block_masks masks_for(const Chunks &chunks,
                                                    const unchanged_rules &rules)
{
    block_masks masks = {equal_mask(chunks, '\n'), 0, 0, 0};
    if (rules.strip_comments) {
        masks.hash = equal_mask(chunks, '#');
        masks.blank = equal_any_mask(chunks, ' ', '\t');
    }
    if (rules.blank_file_directives) {
        masks.initial = equal_mask(chunks, 'f');
    }
    if (rules.screen_directives) {
        masks.initial |= equal_any_mask(chunks, 'd', 'a');
    }
    return masks;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define CFGFILTER_AVX2_SCAN 1
#include <immintrin.h>

// The masks of 64 bytes, 32 at a time; only ever called where AVX2 is there.
[[gnu::target("avx2")]] static inline uint64_t equal_mask(const __m256i (&halves)[2], char byte)
{
    const __m256i wanted = _mm256_set1_epi8(byte);
    const auto low =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(halves[0], wanted)));
    const auto high =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(halves[1], wanted)));
    return low | uint64_t{high} << 32U;
}

[[gnu::target("avx2")]] static inline uint64_t equal_any_mask(const __m256i (&halves)[2], char one,
                                                              char other)
{
    const __m256i first = _mm256_set1_epi8(one);
    const __m256i second = _mm256_set1_epi8(other);
    const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(halves[0], first), _mm256_cmpeq_epi8(halves[0], second))));
    const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(halves[1], first), _mm256_cmpeq_epi8(halves[1], second))));
    return low | uint64_t{high} << 32U;
}

[[gnu::target("avx2")]] static inline block_masks classify_avx2(const char *bytes,
                                                                const unchanged_rules &rules)
{
    const __m256i halves[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes)),
                               _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32))};
    return masks_for(halves, rules);
}

#else
static inline block_masks classify_avx2(const char * /*bytes*/, const unchanged_rules & /*rules*/)
{
    return {0, 0, 0, 0}; // never called: there is no AVX2 scan on this machine
}
#endif

// x86-64 has no population count before POPCNT, and without it the compiler calls a library
// routine; counting in the register is several times quicker than that call.
static inline unsigned count_bits(uint64_t bits)
{
    bits -= (bits >> 1U) & 0x5555555555555555ULL;
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2U) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4U)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((bits * 0x0101010101010101ULL) >> 56U);
}

static inline block_masks classify_portable(const char *bytes, size_t count,
                                            const unchanged_rules &rules)
{
    block_masks masks = {0, 0, 0, 0};
    for (size_t i = 0; i < count; i++) {
        const char byte = bytes[i];
        const uint64_t bit = uint64_t{1} << i;
        masks.newline |= byte == '\n' ? bit : 0;
        if (rules.strip_comments) {
            masks.hash |= byte == '#' ? bit : 0;
            masks.blank |= byte == ' ' || byte == '\t' ? bit : 0;
        }
        if (rules.blank_file_directives) {
            masks.initial |= byte == 'f' ? bit : 0;
        }
        if (rules.screen_directives) {
            masks.initial |= byte == 'd' || byte == 'a' ? bit : 0;
        }
    }
    return masks;
}

#if defined(__SSE2__)

static inline uint64_t equal_mask(const __m128i (&chunks)[4], char byte)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    uint64_t mask = 0;
    for (unsigned i = 0; i < 4; i++) {
        const auto bits =
            static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunks[i], wanted)));
        mask |= uint64_t{bits} << (16 * i);
    }
    return mask;
}

// The bytes equal to either of two, joined before they become bits.
static inline uint64_t equal_any_mask(const __m128i (&chunks)[4], char one, char other)
{
    const __m128i first = _mm_set1_epi8(one);
    const __m128i second = _mm_set1_epi8(other);
    uint64_t mask = 0;
    for (unsigned i = 0; i < 4; i++) {
        const __m128i either =
            _mm_or_si128(_mm_cmpeq_epi8(chunks[i], first), _mm_cmpeq_epi8(chunks[i], second));
        mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(either))} << (16 * i);
    }
    return mask;
}

static inline block_masks classify_sse2(const char *bytes, const unchanged_rules &rules)
{
    __m128i chunks[4];
    for (unsigned i = 0; i < 4; i++) {
        chunks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + size_t{16} * i));
    }
    return masks_for(chunks, rules);
}

static inline block_masks classify_block(const char *bytes, size_t count,
                                         const unchanged_rules &rules)
{
    return count == BLOCK_SIZE ? classify_sse2(bytes, rules)
                               : classify_portable(bytes, count, rules);
}

#else

static inline block_masks classify_block(const char *bytes, size_t count,
                                         const unchanged_rules &rules)
{
    return classify_portable(bytes, count, rules);
}

#endif

// A line that begins with the first bytes of a screened keyword may open its directive. The
// test looks at no more than those bytes, so a line cut short by the end of the bytes counts as
// a match and is left to the exact test.
static inline bool may_open_directive(const char *line, size_t available,
                                      const unchanged_rules &rules)
{
    if (available < 4) {
        return true;
    }
    // Whole words compared, each test taken whatever the others gave: which keyword a line
    // opens with follows the text, and branches on it would be mispredicted.
    const auto word = [](const char *bytes) {
        uint32_t value = 0;
        memcpy(&value, bytes, 4);
        return value;
    };
    const uint32_t head = word(line);
    const auto one = [](bool value) { return static_cast<unsigned>(value); };
    const unsigned file = one(rules.blank_file_directives) & one(head == word("file"));
    const unsigned bogus =
        one(rules.screen_directives) & (one(head == word("dele")) | one(head == word("adju")));
    return (file | bogus) != 0;
}

// Bits of the bytes that change their line: with comment stripping a "#" and a newline after a

// Bits of the line starts in a block that may open a directive the rules screen for.
static inline uint64_t directive_openers(const char *block, size_t available,
                                         const block_masks &masks, uint64_t line_starts,
                                         const unchanged_rules &rules)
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

static inline uint64_t bits_below(unsigned bit)
{
    return (uint64_t{1} << bit) - 1;
}

#if defined(CFGFILTER_AVX2_SCAN)
// A test of a word that the runtime fills in at start-up; no local static, whose guarded
// initialisation would bring in the C++ runtime library.
static inline bool have_avx2()
{
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
#endif
