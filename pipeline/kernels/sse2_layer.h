// The SSE2 kernel, which every x86-64 processor has: sixteen bytes to a compare. SSE2 has no
// byte shuffle, so bytes are packed as words, as in the portable kernel.
#pragma once

#include "pipeline/kernels/words.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace {

struct sse2_layer {
    struct block {
        __m128i chunks[4];
    };

    static block load(const char *bytes)
    {
        block loaded;
        for (unsigned i = 0; i < 4; i++) {
            loaded.chunks[i] =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + size_t{16} * i));
        }
        return loaded;
    }

    /// Copies 64 bytes.
    static void copy(const char *from, char *to)
    {
        memcpy(to, from, 64);
    }

    /// All ones in each byte that is one of `wanted`.
    template <size_t count>
    static __m128i equal_to_any(__m128i bytes, const std::array<char, count> &wanted)
    {
        __m128i equal = _mm_setzero_si128();
        for (const char byte : wanted) {
            equal = _mm_or_si128(equal, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)));
        }
        return equal;
    }

    template <size_t count>
    static uint64_t match_any(const block &bytes, const std::array<char, count> &wanted)
    {
        uint64_t mask = 0;
        for (unsigned i = 0; i < 4; i++) {
            const __m128i equal = equal_to_any(bytes.chunks[i], wanted);
            mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(equal))} << (16 * i);
        }
        return mask;
    }

    static uint64_t match(const block &bytes, char byte)
    {
        return match_any(bytes, std::array<char, 1>{byte});
    }

    static word_block words_of(const block &bytes)
    {
        char stored[64];
        for (unsigned i = 0; i < 4; i++) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(stored + size_t{16} * i), bytes.chunks[i]);
        }
        return load_words(stored);
    }

    /// The bytes whose bits `where` has replaced by `byte`, whatever they are, as words.
    static block replace(const block &bytes, uint64_t where, char byte)
    {
        const word_block replaced = replace_words(words_of(bytes), where, byte);
        char stored[64];
        for (unsigned i = 0; i < 8; i++) {
            store_word(stored + size_t{8} * i, replaced.words[i]);
        }
        return load(stored);
    }

    /// Each byte that is one of `from` replaced by `to`, found by comparing, in the registers:
    /// the compares are those of match_any(), which the compiler does not repeat.
    template <size_t count>
    static block replace(const block &bytes, const std::array<char, count> &from, uint64_t where,
                         char to)
    {
        (void)where;
        const __m128i with = _mm_set1_epi8(to);
        block replaced;
        for (unsigned i = 0; i < 4; i++) {
            const __m128i equal = equal_to_any(bytes.chunks[i], from);
            replaced.chunks[i] =
                _mm_or_si128(_mm_andnot_si128(equal, bytes.chunks[i]), _mm_and_si128(equal, with));
        }
        return replaced;
    }

    static char *pack(const block &bytes, uint64_t keep, char *out)
    {
        return pack_words(words_of(bytes), keep, out);
    }

    // Baseline x86-64 has no POPCNT.
    static unsigned count(uint64_t bits)
    {
        return count_bits(bits);
    }

    /// The matches of a byte counted in byte lanes: a match compares to -1, so is subtracted.
    using lane_counts = __m128i;

    static lane_counts count_in_lanes(const block &bytes, char byte)
    {
        const __m128i wanted = _mm_set1_epi8(byte);
        __m128i sum = _mm_setzero_si128();
        for (const __m128i chunk : bytes.chunks) {
            sum = _mm_sub_epi8(sum, _mm_cmpeq_epi8(chunk, wanted));
        }
        return sum;
    }

    static lane_counts add(lane_counts sum, lane_counts more)
    {
        return _mm_add_epi8(sum, more);
    }

    static bool any(lane_counts sum)
    {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(sum, _mm_setzero_si128())) != 0xFFFF;
    }

    static unsigned total(lane_counts sum)
    {
        const __m128i halves = _mm_sad_epu8(sum, _mm_setzero_si128());
        return static_cast<unsigned>(_mm_cvtsi128_si32(halves) +
                                     _mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
    }
};

} // namespace
