// What packing by a mask needs, for the kernels that pack eight bytes at a time: for each 8-bit
// mask, the places of the bytes whose bits are set, gathered to the front (byte i of the entry
// names the byte that goes to place i), and how many there are.
#pragma once

#include <array>
#include <cstdint>

namespace {

constexpr std::array<uint64_t, 256> make_pack_table()
{
    std::array<uint64_t, 256> table = {};
    for (unsigned mask = 0; mask < 256; mask++) {
        uint64_t order = 0;
        unsigned taken = 0;
        for (unsigned bit = 0; bit < 8; bit++) {
            if ((mask >> bit & 1U) != 0) {
                order |= uint64_t{bit} << (8 * taken++);
            }
        }
        table[mask] = order;
    }
    return table;
}

constexpr std::array<unsigned char, 256> make_pack_count()
{
    std::array<unsigned char, 256> counts = {};
    for (unsigned mask = 0; mask < 256; mask++) {
        counts[mask] = static_cast<unsigned char>(__builtin_popcount(mask));
    }
    return counts;
}

constexpr std::array<uint64_t, 256> PACK_TABLE = make_pack_table();
constexpr std::array<unsigned char, 256> PACK_COUNT = make_pack_count();

} // namespace
