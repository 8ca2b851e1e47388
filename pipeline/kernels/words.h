// Blocks as eight 64-bit words, for the kernels that have no byte shuffle: the portable kernel
// works on them throughout, and the SSE2 kernel packs bytes by them. Byte i of a word is bits 8i
// to 8i+7 on every processor, as the words are loaded from little-endian order, so that the
// masks come out the same everywhere.
#pragma once

#include "pipeline/kernels/pack_table.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

struct word_block {
    uint64_t words[8];
};

constexpr uint64_t EACH_BYTE = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7FULL;

inline uint64_t load_word(const char *bytes)
{
    uint64_t word = 0;
    memcpy(&word, bytes, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

inline void store_word(char *bytes, uint64_t word)
{
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    memcpy(bytes, &word, 8);
}

inline word_block load_words(const char *bytes)
{
    word_block block;
    for (unsigned i = 0; i < 8; i++) {
        block.words[i] = load_word(bytes + size_t{8} * i);
    }
    return block;
}

/// The high bits of the bytes gathered into the 8 bits of a mask, byte i into bit i: the
/// multiply moves the high bit of byte i by 7 (7 - i) places, onto bit 56 + i, and the sums
/// that fall below bit 56 or above bit 63 never reach those bits.
inline uint64_t gather_high_bits(uint64_t high)
{
    return (high * 0x0002040810204081ULL) >> 56U;
}

/// The high bit of each byte that differs from `byte` is set, that of each equal byte clear;
/// the low seven bits of each byte are left as the steps leave them. Exact: no carry crosses
/// from one byte to the next, as the low seven bits are added apart from the high one.
inline uint64_t unequal_bytes(uint64_t word, char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80U) {
        const uint64_t differences = word ^ (EACH_BYTE * value);
        return ((differences & LOW_SEVEN) + LOW_SEVEN) | differences;
    }
    // The bytes of the text format are below 0x80: a byte equals one when its high bit is clear
    // and its low seven bits match, which takes one step less than the general test.
    return (((word & LOW_SEVEN) ^ (EACH_BYTE * value)) + LOW_SEVEN) | word;
}

inline uint64_t equal_bytes(uint64_t word, char byte)
{
    return ~unequal_bytes(word, byte) & HIGH_BITS;
}

/// Exchanges bit `number_bit` of the number of each word with bit `place_bit` of the place of
/// each bit in its word: between each two words whose numbers differ in that bit only, the bits
/// of the lower word whose place has that bit set and the bits of the upper word whose place has
/// it clear swap places.
inline void exchange_bits(word_block &block, unsigned number_bit, unsigned place_bit)
{
    constexpr uint64_t STAYING[6] = {0x5555555555555555ULL, 0x3333333333333333ULL,
                                     0x0F0F0F0F0F0F0F0FULL, 0x00FF00FF00FF00FFULL,
                                     0x0000FFFF0000FFFFULL, 0x00000000FFFFFFFFULL};
    const unsigned apart = 1U << number_bit;
    const unsigned shift = 1U << place_bit;
    for (unsigned low = 0; low < 8; low++) {
        if ((low & apart) == 0) {
            uint64_t &lower = block.words[low];
            uint64_t &upper = block.words[low | apart];
            const uint64_t swapped = ((lower >> shift) ^ upper) & STAYING[place_bit];
            upper ^= swapped;
            lower ^= swapped << shift;
        }
    }
}

/// The bits of a block by plane: word c of the planes holds bit c of every byte, bit b of it
/// standing for byte b. Bit c of byte 8i + k is bit 8k + c of word i: the three bits of i are
/// exchanged with those of k, which moves byte 8i + k to byte i of word k, then the three bits
/// of k with those of c. Six rounds of swaps between words, each a few operations a word.
inline word_block bit_planes(word_block block)
{
    for (unsigned bit = 0; bit < 3; bit++) {
        exchange_bits(block, bit, 3 + bit);
    }
    for (unsigned bit = 0; bit < 3; bit++) {
        exchange_bits(block, bit, bit);
    }
    return block;
}

/// The bytes that equal one of `wanted`, from the bit planes: those whose every bit agrees with
/// the wanted byte's. The bits are taken from the highest down, so that bytes that share their
/// high bits, as those of the text format do, share the tests of them.
template <size_t count>
[[gnu::always_inline]] inline uint64_t any_in_planes(const word_block &planes,
                                                     const std::array<char, count> &wanted)
{
    uint64_t any = 0;
    for (const char byte : wanted) {
        uint64_t equal = ~uint64_t{0};
        for (unsigned bit = 8; bit-- > 0;) {
            const uint64_t plane = planes.words[bit];
            equal &= (static_cast<unsigned char>(byte) >> bit & 1U) != 0 ? plane : ~plane;
        }
        any |= equal;
    }
    return any;
}

/// For each 8-bit mask, 0xFF in each byte of a word whose bit is set, 0 in the others.
constexpr std::array<uint64_t, 256> make_spread_table()
{
    std::array<uint64_t, 256> table = {};
    for (unsigned mask = 0; mask < 256; mask++) {
        for (unsigned bit = 0; bit < 8; bit++) {
            table[mask] |= uint64_t{(mask >> bit) & 1U} * 0xFFU << (8 * bit);
        }
    }
    return table;
}

constexpr std::array<uint64_t, 256> SPREAD_TABLE = make_spread_table();

inline word_block replace_words(word_block block, uint64_t where, char byte)
{
    const uint64_t with = EACH_BYTE * static_cast<unsigned char>(byte);
    for (unsigned i = 0; i < 8; i++) {
        const uint64_t spread = SPREAD_TABLE[(where >> (8 * i)) & 0xFFU];
        block.words[i] = (block.words[i] & ~spread) | (with & spread);
    }
    return block;
}

/// Bits counted in the register: without POPCNT the compiler would call a library routine.
inline unsigned count_bits(uint64_t bits)
{
    bits -= (bits >> 1U) & 0x5555555555555555ULL;
    bits = (bits & 0x3333333333333333ULL) + ((bits >> 2U) & 0x3333333333333333ULL);
    bits = (bits + (bits >> 4U)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((bits * EACH_BYTE) >> 56U);
}

/// The sum of the eight bytes of a word, whatever they hold: added in pairs into 16-bit lanes
/// first, as the sum of all eight may not fit in a byte.
inline unsigned sum_of_bytes(uint64_t word)
{
    constexpr uint64_t LOW_BYTES = 0x00FF00FF00FF00FFULL;
    const uint64_t pairs = (word & LOW_BYTES) + ((word >> 8U) & LOW_BYTES);
    return static_cast<unsigned>((pairs * 0x0001000100010001ULL) >> 48U);
}

/// How the kept bytes of a word move to its front, for each 8-bit mask of them: each moves down
/// by as many places as there are bytes dropped below it, in three steps, by 1, 2 and 4 places,
/// each step moving the bytes whose count has that bit. Taken in that order, no byte moves onto
/// one that stays, so each step is a select and a shift.
struct word_pack {
    uint64_t keep;     // 0xFF in each kept byte
    uint64_t moves[3]; // 0xFF in the bytes that move at each step, where they stand then
};

constexpr std::array<word_pack, 256> make_word_packs()
{
    std::array<word_pack, 256> packs = {};
    for (unsigned mask = 0; mask < 256; mask++) {
        word_pack &pack = packs[mask];
        unsigned place[8] = {};
        unsigned drop[8] = {};
        unsigned dropped = 0;
        for (unsigned byte = 0; byte < 8; byte++) {
            place[byte] = byte;
            drop[byte] = dropped;
            dropped += 1U - ((mask >> byte) & 1U);
            pack.keep |= uint64_t{(mask >> byte) & 1U} * 0xFFU << (8 * byte);
        }
        for (unsigned step = 0; step < 3; step++) {
            for (unsigned byte = 0; byte < 8; byte++) {
                if ((mask >> byte & 1U) != 0 && (drop[byte] >> step & 1U) != 0) {
                    pack.moves[step] |= uint64_t{0xFF} << (8 * place[byte]);
                    place[byte] -= 1U << step;
                }
            }
        }
    }
    return packs;
}

constexpr std::array<word_pack, 256> WORD_PACKS = make_word_packs();

/// The kept bytes of a word moved to its front, in order; past them, what the steps left.
constexpr uint64_t packed_word(uint64_t word, unsigned mask)
{
    const word_pack &pack = WORD_PACKS[mask];
    word &= pack.keep;
    for (unsigned step = 0; step < 3; step++) {
        const uint64_t moving = word & pack.moves[step];
        word = (word ^ moving) | moving >> (8U << step);
    }
    return word;
}

/// Every mask packs a word of distinct bytes to its kept bytes, in order, and zeros after them.
constexpr bool word_packs_exact()
{
    const uint64_t word = 0x0807060504030201ULL; // byte i holds i + 1
    for (unsigned mask = 0; mask < 256; mask++) {
        uint64_t expected = 0;
        unsigned place = 0;
        for (unsigned byte = 0; byte < 8; byte++) {
            if ((mask >> byte & 1U) != 0) {
                expected |= uint64_t{byte + 1} << (8 * place++);
            }
        }
        if (packed_word(word, mask) != expected) {
            return false;
        }
    }
    return true;
}
static_assert(word_packs_exact(), "a step of the word packs moves a byte onto one that stays");

/// Stores the kept bytes of each word in order, a word at a time; up to 8 bytes past the new end
/// are overwritten.
inline char *pack_words(const word_block &block, uint64_t keep, char *out)
{
    // The words after the last kept byte are not looked at: a line seldom fills its last block.
    // The word of bit b is b / 8, so up to the highest kept bit, 63 - clz, there are
    // (63 - clz) / 8 + 1 = (71 - clz) / 8 words: for a highest bit of 17, clz is 46 and the
    // words are 25 / 8 = 3.
    const unsigned words = keep == 0 ? 0 : (71 - static_cast<unsigned>(__builtin_clzll(keep))) / 8;
    for (unsigned i = 0; i < words; i++) {
        const unsigned mask = (keep >> (8 * i)) & 0xFFU;
        store_word(out, packed_word(block.words[i], mask));
        out += PACK_COUNT[mask];
    }
    return out;
}

} // namespace
