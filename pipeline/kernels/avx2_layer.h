// The AVX2 kernel: thirty-two bytes to a compare, and bytes packed by byte shuffles.
#pragma once

#include "pipeline/kernels/pack_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <immintrin.h>

namespace {

struct avx2_layer {
    struct block {
        __m256i halves[2];
    };

    static block load(const char *bytes)
    {
        return {{_mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + 32))}};
    }

    /// Copies 64 bytes: the library's copy of a fixed length moves sixteen at a time.
    static void copy(const char *from, char *to)
    {
        for (unsigned i = 0; i < 2; i++) {
            const __m256i half =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + size_t{32} * i));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + size_t{32} * i), half);
        }
    }

    /// All ones in each byte that is one of `wanted`.
    template <size_t count>
    static __m256i equal_to_any(__m256i bytes, const std::array<char, count> &wanted)
    {
        __m256i equal = _mm256_setzero_si256();
        for (const char byte : wanted) {
            equal = _mm256_or_si256(equal, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte)));
        }
        return equal;
    }

    template <size_t count>
    static uint64_t match_any(const block &bytes, const std::array<char, count> &wanted)
    {
        uint64_t mask = 0;
        for (unsigned i = 0; i < 2; i++) {
            const __m256i equal = equal_to_any(bytes.halves[i], wanted);
            mask |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(equal))} << (32 * i);
        }
        return mask;
    }

    static uint64_t match(const block &bytes, char byte)
    {
        return match_any(bytes, std::array<char, 1>{byte});
    }

    /// Whether a set is of two bytes or more, all below 0x80, that their low four bits tell
    /// apart: each byte of a block can then be matched against the one byte of the set that it
    /// could be, looked up by those bits.
    template <size_t count>
    static constexpr bool told_by_low_bits(const std::array<char, count> &set)
    {
        unsigned seen = 0;
        for (const char byte : set) {
            const auto value = static_cast<unsigned char>(byte);
            const unsigned bit = 1U << (value & 0xFU);
            if (value >= 0x80U ||
                ((seen & bit) != 0 && value != static_cast<unsigned char>(set[0]))) {
                return false;
            }
            seen |= bit;
        }
        return (seen & (seen - 1)) != 0;
    }

    /// For each value of the low four bits, the byte of the set that has them, else one that
    /// has other low bits.
    template <size_t count>
    static constexpr std::array<char, 16> low_bits_table(const std::array<char, count> &set)
    {
        std::array<char, 16> table = {};
        table[0] = 1;
        for (const char byte : set) {
            table[static_cast<unsigned char>(byte) & 0xFU] = byte;
        }
        return table;
    }

    /// All ones in each byte that is one of a few bytes, in one byte shuffle and one compare
    /// where their low bits tell them apart: the shuffle gives 0 for a byte from 0x80 up, which
    /// is not 0.
    template <std::array wanted> static __m256i equal_to_known(__m256i bytes)
    {
        if constexpr (told_by_low_bits(wanted)) {
            static constexpr std::array<char, 16> TABLE = low_bits_table(wanted);
            const __m256i table = _mm256_broadcastsi128_si256(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(TABLE.data())));
            return _mm256_cmpeq_epi8(bytes, _mm256_shuffle_epi8(table, bytes));
        } else {
            return equal_to_any(bytes, wanted);
        }
    }

    template <std::array wanted> static uint64_t match_known(const block &bytes)
    {
        uint64_t mask = 0;
        for (unsigned i = 0; i < 2; i++) {
            const __m256i equal = equal_to_known<wanted>(bytes.halves[i]);
            mask |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(equal))} << (32 * i);
        }
        return mask;
    }

    // Each byte takes the byte of the mask that holds its bit, then tests that bit.
    static __m256i spread_bits(uint32_t mask)
    {
        const __m256i which = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                               2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(mask)), which);
        return _mm256_cmpeq_epi8(_mm256_and_si256(bytes, bit), bit);
    }

    /// The bytes whose bits `where` has replaced by `byte`, whatever they are.
    static block replace(const block &bytes, uint64_t where, char byte)
    {
        const __m256i with = _mm256_set1_epi8(byte);
        block replaced;
        for (unsigned i = 0; i < 2; i++) {
            const __m256i spread = spread_bits(static_cast<uint32_t>(where >> (32 * i)));
            replaced.halves[i] = _mm256_blendv_epi8(bytes.halves[i], with, spread);
        }
        return replaced;
    }

    /// Each byte that is one of `from` replaced by `to`, found by comparing: cheaper than
    /// spreading the bits of `where` to the bytes, and the compares are those of match_known(),
    /// which the compiler does not repeat.
    template <std::array from> static block replace_known(const block &bytes, char to)
    {
        const __m256i with = _mm256_set1_epi8(to);
        block replaced;
        for (unsigned i = 0; i < 2; i++) {
            const __m256i equal = equal_to_known<from>(bytes.halves[i]);
            replaced.halves[i] = _mm256_blendv_epi8(bytes.halves[i], with, equal);
        }
        return replaced;
    }

    // The kept bytes of 16, eight at a time; up to 8 bytes past the new end are overwritten.
    static char *pack_16(__m128i bytes, unsigned keep, char *out)
    {
        const unsigned low = keep & 0xFFU;
        const unsigned high = keep >> 8U;
        const __m128i shuffle =
            _mm_set_epi64x(static_cast<long long>(PACK_TABLE[high] + 0x0808080808080808ULL),
                           static_cast<long long>(PACK_TABLE[low]));
        const __m128i packed = _mm_shuffle_epi8(bytes, shuffle);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
        out += PACK_COUNT[low];
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpackhi_epi64(packed, packed));
        return out + PACK_COUNT[high];
    }

    static char *pack(const block &bytes, uint64_t keep, char *out)
    {
        for (unsigned i = 0; i < 2; i++) {
            const auto half = static_cast<uint32_t>(keep >> (32 * i));
            out = pack_16(_mm256_castsi256_si128(bytes.halves[i]), half & 0xFFFFU, out);
            out = pack_16(_mm256_extracti128_si256(bytes.halves[i], 1), half >> 16U, out);
        }
        return out;
    }

    static unsigned count(uint64_t bits)
    {
        return static_cast<unsigned>(__builtin_popcountll(bits));
    }

    /// The matches of a byte counted in byte lanes: a match compares to -1, so is subtracted.
    using lane_counts = __m256i;

    static lane_counts count_in_lanes(const block &bytes, char byte)
    {
        const __m256i wanted = _mm256_set1_epi8(byte);
        return _mm256_sub_epi8(
            _mm256_sub_epi8(_mm256_setzero_si256(), _mm256_cmpeq_epi8(bytes.halves[0], wanted)),
            _mm256_cmpeq_epi8(bytes.halves[1], wanted));
    }

    static lane_counts add(lane_counts sum, lane_counts more)
    {
        return _mm256_add_epi8(sum, more);
    }

    static bool any(lane_counts sum)
    {
        return _mm256_testz_si256(sum, sum) == 0;
    }

    static unsigned total(lane_counts sum)
    {
        const __m256i quarters = _mm256_sad_epu8(sum, _mm256_setzero_si256());
        const __m128i halves =
            _mm_add_epi64(_mm256_castsi256_si128(quarters), _mm256_extracti128_si256(quarters, 1));
        return static_cast<unsigned>(_mm_cvtsi128_si32(halves) + _mm_extract_epi32(halves, 2));
    }
};

} // namespace
