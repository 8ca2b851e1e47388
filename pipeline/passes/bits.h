// The bit operations that the passes do on the 64-bit masks of a block, each named once. Bit i
// of a mask stands for byte i of its block. Part of the passes compiled once per processor
// kernel (see pipeline/passes.h).
//
// Each is inlined at once, as the expression it names would stand: left to the inliner's
// estimates, the extra calls moved the code of the strip pass enough to cost it some percent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace {

/// The bits below bit `bit` (0 to 63).
[[gnu::always_inline]] inline uint64_t bits_below(unsigned bit)
{
    return (uint64_t{1} << bit) - 1;
}

/// The bits above `bit`.
[[gnu::always_inline]] inline uint64_t bits_above(unsigned bit)
{
    return ~uint64_t{0} << bit << 1U;
}

/// The lowest set bit alone: 0b0110'1000 gives 0b0000'1000, and 0 gives 0.
[[gnu::always_inline]] inline uint64_t lowest_bit(uint64_t bits)
{
    return bits & (0 - bits);
}

/// Where the lowest set bit stands, 0 to 63; `bits` is not 0.
[[gnu::always_inline]] inline unsigned index_of_lowest(uint64_t bits)
{
    return static_cast<unsigned>(__builtin_ctzll(bits));
}

/// Where the highest set bit stands, 0 to 63; `bits` is not 0.
[[gnu::always_inline]] inline unsigned index_of_highest(uint64_t bits)
{
    return 63 - static_cast<unsigned>(__builtin_clzll(bits));
}

/// How many bits there are up to the highest set bit, that bit included: 1 to 64; `bits` is not
/// 0. 0b0110'1000 gives 7.
[[gnu::always_inline]] inline size_t width_of(uint64_t bits)
{
    return 64 - static_cast<size_t>(__builtin_clzll(bits));
}

/// a + b + carry (0 or 1), and the carry out: a carry runs from bit to bit upwards, and from one
/// block's mask on into the next block's.
[[gnu::always_inline]] inline uint64_t add_with_carry(uint64_t a, uint64_t b, uint64_t &carry)
{
    uint64_t sum = 0;
    const bool first = __builtin_add_overflow(a, b, &sum);
    const bool second = __builtin_add_overflow(sum, carry, &sum);
    carry = static_cast<uint64_t>(first || second);
    return sum;
}

} // namespace
