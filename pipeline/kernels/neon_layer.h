// The NEON kernel of 64-bit ARM: sixteen bytes to a compare, and bytes packed by table lookups.
#pragma once

#include "pipeline/kernels/pack_table.h"

#include <arm_neon.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct neon_layer {
    struct block {
        uint8x16_t chunks[4];
    };

    static block load(const char *bytes)
    {
        const auto *from = reinterpret_cast<const uint8_t *>(bytes);
        return {{vld1q_u8(from), vld1q_u8(from + 16), vld1q_u8(from + 32), vld1q_u8(from + 48)}};
    }

    static uint8x16_t bit_of_byte()
    {
        static constexpr uint8_t bits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
        return vld1q_u8(bits);
    }

    // Each byte's own bit kept of its compare, then pairwise sums down to eight bytes.
    static uint64_t bits_of(const uint8x16_t (&equal)[4])
    {
        const uint8x16_t bit = bit_of_byte();
        const uint8x16_t low = vpaddq_u8(vandq_u8(equal[0], bit), vandq_u8(equal[1], bit));
        const uint8x16_t high = vpaddq_u8(vandq_u8(equal[2], bit), vandq_u8(equal[3], bit));
        const uint8x16_t both = vpaddq_u8(low, high);
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(both, both)), 0);
    }

    /// Copies 64 bytes.
    static void copy(const char *from, char *to)
    {
        memcpy(to, from, 64);
    }

    /// All ones in each byte that is one of `wanted`.
    template <size_t count>
    static uint8x16_t equal_to_any(uint8x16_t bytes, const std::array<char, count> &wanted)
    {
        uint8x16_t equal = vdupq_n_u8(0);
        for (const char byte : wanted) {
            equal = vorrq_u8(equal, vceqq_u8(bytes, vdupq_n_u8(static_cast<uint8_t>(byte))));
        }
        return equal;
    }

    template <size_t count>
    static uint64_t match_any(const block &bytes, const std::array<char, count> &wanted)
    {
        uint8x16_t equal[4];
        for (unsigned i = 0; i < 4; i++) {
            equal[i] = equal_to_any(bytes.chunks[i], wanted);
        }
        return bits_of(equal);
    }

    static uint64_t match(const block &bytes, char byte)
    {
        return match_any(bytes, std::array<char, 1>{byte});
    }

    /// The bytes whose bits `where` has replaced by `byte`, whatever they are.
    static block replace(const block &bytes, uint64_t where, char byte)
    {
        const uint8x16_t with = vdupq_n_u8(static_cast<uint8_t>(byte));
        const uint8x16_t bit = bit_of_byte();
        block replaced;
        for (unsigned i = 0; i < 4; i++) {
            const auto low = static_cast<uint8_t>(where >> (16 * i));
            const auto high = static_cast<uint8_t>(where >> (16 * i + 8));
            const uint8x16_t spread = vtstq_u8(vcombine_u8(vdup_n_u8(low), vdup_n_u8(high)), bit);
            replaced.chunks[i] = vbslq_u8(spread, with, bytes.chunks[i]);
        }
        return replaced;
    }

    /// Each byte that is one of `from` replaced by `to`, found by comparing: cheaper than
    /// spreading the bits of `where` to the bytes, and the compares are those of match_any(), which
    /// the compiler does not repeat.
    template <size_t count>
    static block replace(const block &bytes, const std::array<char, count> &from, uint64_t where,
                         char to)
    {
        (void)where;
        const uint8x16_t with = vdupq_n_u8(static_cast<uint8_t>(to));
        block replaced;
        for (unsigned i = 0; i < 4; i++) {
            replaced.chunks[i] =
                vbslq_u8(equal_to_any(bytes.chunks[i], from), with, bytes.chunks[i]);
        }
        return replaced;
    }

    static char *pack(const block &bytes, uint64_t keep, char *out)
    {
        for (unsigned i = 0; i < 8; i++) {
            const unsigned mask = (keep >> (8 * i)) & 0xFFU;
            const uint8x8_t eight = (i & 1U) == 0 ? vget_low_u8(bytes.chunks[i / 2])
                                                  : vget_high_u8(bytes.chunks[i / 2]);
            vst1_u8(reinterpret_cast<uint8_t *>(out),
                    vtbl1_u8(eight, vcreate_u8(PACK_TABLE[mask])));
            out += PACK_COUNT[mask];
        }
        return out;
    }

    static unsigned count(uint64_t bits)
    {
        return static_cast<unsigned>(__builtin_popcountll(bits));
    }

    /// The matches of a byte counted in byte lanes: a match compares to all ones, -1, so the
    /// four compares added are minus the count of each lane.
    using lane_counts = uint8x16_t;

    static lane_counts count_in_lanes(const block &bytes, char byte)
    {
        const uint8x16_t wanted = vdupq_n_u8(static_cast<uint8_t>(byte));
        const uint8x16_t low =
            vaddq_u8(vceqq_u8(bytes.chunks[0], wanted), vceqq_u8(bytes.chunks[1], wanted));
        const uint8x16_t high =
            vaddq_u8(vceqq_u8(bytes.chunks[2], wanted), vceqq_u8(bytes.chunks[3], wanted));
        return vsubq_u8(vdupq_n_u8(0), vaddq_u8(low, high));
    }

    static lane_counts add(lane_counts sum, lane_counts more)
    {
        return vaddq_u8(sum, more);
    }

    static bool any(lane_counts sum)
    {
        return vmaxvq_u8(sum) != 0;
    }

    static unsigned total(lane_counts sum)
    {
        return vaddlvq_u8(sum);
    }
};

} // namespace
