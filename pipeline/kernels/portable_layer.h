// The portable kernel: eight bytes in each 64-bit word, on any processor of either byte order.
#pragma once

#include "pipeline/kernels/words.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct portable_layer {
    using block = word_block;

    static constexpr unsigned BYTES_PER_COMPARE = 8;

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

    static uint64_t match(const block &bytes, char byte)
    {
        return match_any(bytes, std::array<char, 1>{byte});
    }

    static block replace(const block &bytes, uint64_t where, char byte)
    {
        return replace_words(bytes, where, byte);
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
