// Blocks as eight 64-bit words, for the forms that have no byte shuffle: the portable form
// works on them throughout, and the SSE2 form packs and replaces bytes by them. Byte i of a
// word is bits 8i to 8i+7 on every processor, as the words are loaded from little-endian
// order, so that the masks come out the same everywhere.
#pragma once

#include "pipeline/forms/pack_table.h"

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

/// The high bit of each byte that is zero. Exact: no carry crosses from one byte to the next,
/// as the low seven bits are added apart from the high one.
inline uint64_t zero_bytes(uint64_t word)
{
    return ~(((word & LOW_SEVEN) + LOW_SEVEN) | word) & HIGH_BITS;
}

/// The high bits of the bytes gathered into the 8 bits of a mask, byte i into bit i: each is
/// moved by the multiply to its own bit of the top byte, and no two sums meet.
inline uint64_t gather_high_bits(uint64_t high)
{
    return ((high >> 7U) * 0x0102040810204080ULL) >> 56U;
}

inline uint64_t equal_bytes(uint64_t word, char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x80U) {
        return zero_bytes(word ^ (EACH_BYTE * value));
    }
    // The bytes of the text format are below 0x80: a byte equals one when its high bit is clear
    // and its low seven bits match, which takes one step less than the general test.
    return ~((((word & LOW_SEVEN) ^ (EACH_BYTE * value)) + LOW_SEVEN) | word) & HIGH_BITS;
}

/// 0xFF in each byte of a word whose bit is set in the 8-bit mask, 0 in the others.
inline uint64_t spread_bits(uint64_t mask)
{
    const uint64_t bit_of_byte = (EACH_BYTE * (mask & 0xFFU)) & 0x8040201008040201ULL;
    const uint64_t nonzero = ((bit_of_byte & LOW_SEVEN) + LOW_SEVEN) | bit_of_byte;
    return ((nonzero & HIGH_BITS) >> 7U) * 0xFFU;
}

inline word_block replace_words(word_block block, uint64_t where, char byte)
{
    const uint64_t with = EACH_BYTE * static_cast<unsigned char>(byte);
    for (unsigned i = 0; i < 8; i++) {
        const uint64_t spread = spread_bits(where >> (8 * i));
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

/// Stores the kept bytes of each word in order: eight stores a word, each from the byte that
/// the pack table names for its place, so that no store waits for the one before.
inline char *pack_words(const word_block &block, uint64_t keep, char *out)
{
    // The words after the last kept byte are not looked at: a line seldom fills its last block.
    const unsigned words = keep == 0 ? 0 : (71 - static_cast<unsigned>(__builtin_clzll(keep))) / 8;
    for (unsigned i = 0; i < words; i++) {
        const unsigned mask = (keep >> (8 * i)) & 0xFFU;
        const uint64_t order = PACK_TABLE[mask];
        const uint64_t word = block.words[i];
        for (unsigned place = 0; place < 8; place++) {
            const unsigned from = (order >> (8 * place)) & 7U;
            out[place] = static_cast<char>(word >> (8 * from));
        }
        out += PACK_COUNT[mask];
    }
    return out;
}

} // namespace
