// The portable kernel: eight bytes in each 64-bit word, on any processor of either byte order.
#pragma once

#include "pipeline/kernels/words.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

struct portable_layer {
    using block = word_block;

    static block load(const char *bytes)
    {
        return load_words(bytes);
    }

    /// Copies 64 bytes.
    static void copy(const char *from, char *to)
    {
        memcpy(to, from, 64);
    }

    template <size_t count>
    static uint64_t match_any(const block &bytes, const std::array<char, count> &wanted)
    {
        uint64_t mask = 0;
        for (unsigned i = 0; i < 8; i++) {
            uint64_t high = 0;
            for (const char byte : wanted) {
                high |= equal_bytes(bytes.words[i], byte);
            }
            mask |= gather_high_bits(high) << (8 * i);
        }
        return mask;
    }

    /// From this many sets on, the bytes are matched in bit planes: the planes cost about as
    /// much as two or three bytes matched word by word (a test and a gather in each of the eight
    /// words), and each byte then costs a few operations.
    static constexpr size_t SETS_IN_PLANES = 3;

    template <size_t sets, size_t width>
    [[gnu::always_inline]] static std::array<uint64_t, sets>
    match_sets(const block &bytes, const std::array<std::array<char, width>, sets> &wanted)
    {
        if constexpr (sets < SETS_IN_PLANES) {
            std::array<uint64_t, sets> masks = {};
            for (size_t set = 0; set < sets; set++) {
                masks[set] = match_any(bytes, wanted[set]);
            }
            return masks;
        } else {
            return sets_in_planes(bit_planes(bytes), wanted, std::make_index_sequence<sets>{});
        }
    }

    /// Each set written out, so that the compiler takes the bits of its bytes as known and keeps
    /// only the planes or their complements that they pick.
    template <size_t sets, size_t width, size_t... set>
    [[gnu::always_inline]] static std::array<uint64_t, sets>
    sets_in_planes(const word_block &planes,
                   const std::array<std::array<char, width>, sets> &wanted,
                   std::index_sequence<set...> /*each*/)
    {
        return {any_in_planes(planes, wanted[set])...};
    }

    static uint64_t match(const block &bytes, char byte)
    {
        return match_any(bytes, std::array<char, 1>{byte});
    }

    /// The bytes whose bits `where` has replaced by `byte`, whatever they are.
    static block replace(const block &bytes, uint64_t where, char byte)
    {
        return replace_words(bytes, where, byte);
    }

    /// Each byte that is one of `from` replaced by `to`, which `where` has the bits of: its
    /// bits spread to the bytes cost less than comparing them again.
    template <size_t count>
    static block replace(const block &bytes, const std::array<char, count> &from, uint64_t where,
                         char to)
    {
        (void)from;
        return replace_words(bytes, where, to);
    }

    static char *pack(const block &bytes, uint64_t keep, char *out)
    {
        return pack_words(bytes, keep, out);
    }

    static unsigned count(uint64_t bits)
    {
        return count_bits(bits);
    }

    /// The matches of a byte counted in the byte lanes of a word, without gathering a mask: the
    /// bytes that differ are counted, a step less a word, and taken from the eight of a lane.
    using lane_counts = uint64_t;

    static lane_counts count_in_lanes(const block &bytes, char byte)
    {
        lane_counts unequal = 0;
        for (const uint64_t word : bytes.words) {
            unequal += (unequal_bytes(word, byte) >> 7U) & EACH_BYTE;
        }
        return EACH_BYTE * 8 - unequal;
    }

    static lane_counts add(lane_counts sum, lane_counts more)
    {
        return sum + more;
    }

    static bool any(lane_counts sum)
    {
        return sum != 0;
    }

    static unsigned total(lane_counts sum)
    {
        return sum_of_bytes(sum);
    }
};

} // namespace
