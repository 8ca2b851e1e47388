// What every pass over the read buffer shares: the masks of a block from the one classifier, and
// where lines are split and the line limit kept. Part of the passes compiled once per processor
// kernel (see pipeline/passes.h), over the layer `L` of the kernel.
#pragma once

#include "pipeline/kernel.h"
#include "pipeline/passes/bits.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// --- Masks ---------------------------------------------------------------------------------

/// The bits of the first `count` bytes of a block.
inline uint64_t bits_of_first(size_t count)
{
    return count >= BLOCK_SIZE ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

inline bool acts_on(const directive_rules &rules, directive_action action)
{
    return action == directive_action::blank ? rules.blank_file_directives
                                             : rules.screen_directives;
}

/// The first bytes of the keywords of the directives with an action, as many as there are
/// directives: the first of them stands in for the places that have none.
constexpr std::array<char, std::size(DIRECTIVES)> initials_of(directive_action action)
{
    std::array<char, std::size(DIRECTIVES)> initials = {};
    size_t count = 0;
    for (const directive &each : DIRECTIVES) {
        if (each.action == action) {
            initials[count++] = each.keyword[0];
        }
    }
    for (size_t place = count; place < initials.size(); place++) {
        initials[place] = initials[0];
    }
    return initials;
}

constexpr auto BLANKED_INITIALS = initials_of(directive_action::blank);
constexpr auto REJECTED_INITIALS = initials_of(directive_action::reject);

/// The classes of bytes that a pass asks the classifier for.
enum byte_class : unsigned {
    NEWLINES = 1U,
    COMMENTS = 2U,
    BLANK_BYTES = 4U,
    INITIALS = 8U,    // first bytes of the directives that the rules act on
    LIST_BYTES = 16U, // commas and group brackets
};

/// Bit i of each mask stands for byte i of the block; a class not asked for stays 0.
struct block_masks {
    uint64_t newline;
    uint64_t hash;
    uint64_t blank;
    uint64_t initial;
    uint64_t comma;
    uint64_t open;
    uint64_t close;
};

/// The bytes of a class in a set of a fixed width: a class of fewer bytes repeats its first.
using byte_set = std::array<char, std::size(BLANKS)>;

constexpr byte_set set_of(char byte)
{
    byte_set set = {};
    set.fill(byte);
    return set;
}

/// How many sets of bytes the classes that do not hang on the rules take.
constexpr size_t set_count(unsigned classes)
{
    return ((classes & NEWLINES) != 0 ? 1 : 0) + ((classes & COMMENTS) != 0 ? 1 : 0) +
           ((classes & BLANK_BYTES) != 0 ? 1 : 0) + ((classes & LIST_BYTES) != 0 ? 3 : 0);
}

/// The sets of bytes of those classes, in the order of block_masks.
template <unsigned classes> constexpr std::array<byte_set, set_count(classes)> sets_of()
{
    std::array<byte_set, set_count(classes)> sets = {};
    size_t count = 0;
    if constexpr ((classes & NEWLINES) != 0) {
        sets[count++] = set_of(NEWLINE);
    }
    if constexpr ((classes & COMMENTS) != 0) {
        sets[count++] = set_of(COMMENT);
    }
    if constexpr ((classes & BLANK_BYTES) != 0) {
        sets[count++] = BLANKS;
    }
    if constexpr ((classes & LIST_BYTES) != 0) {
        sets[count++] = set_of(LIST_COMMA);
        sets[count++] = set_of(GROUP_OPEN);
        sets[count++] = set_of(GROUP_CLOSE);
    }
    return sets;
}

/// The mask of one set of bytes, known when the pass is compiled. A layer with a way of its own
/// to match a set it knows then has `L::match_known`; else the set's bytes are compared.
template <typename L, byte_set wanted>
[[gnu::always_inline]] inline uint64_t match_known(const typename L::block &bytes)
{
    if constexpr (requires { L::template match_known<wanted>(bytes); }) {
        return L::template match_known<wanted>(bytes);
    } else {
        return L::match_any(bytes, wanted);
    }
}

/// Each byte of a set known when the pass is compiled replaced by `to`; `where` has their bits.
/// A layer that finds them again as it matched them has `L::replace_known`.
template <typename L, byte_set from>
[[gnu::always_inline]] inline typename L::block replace_known(const typename L::block &bytes,
                                                              uint64_t where, char to)
{
    if constexpr (requires { L::template replace_known<from>(bytes, to); }) {
        return L::template replace_known<from>(bytes, to);
    } else {
        return L::replace(bytes, from, where, to);
    }
}

/// Each set matched apart, written out.
template <typename L, auto wanted, size_t... set>
[[gnu::always_inline]] inline std::array<uint64_t, wanted.size()>
match_each_set(const typename L::block &bytes, std::index_sequence<set...> /*each*/)
{
    return {match_known<L, wanted[set]>(bytes)...};
}

/// The masks of sets of bytes: bit i of mask n is set when byte i is one of set n. A layer with
/// a way of its own to match many bytes at once has `L::match_sets`; else each set is matched
/// apart.
template <typename L, auto wanted>
[[gnu::always_inline]] inline std::array<uint64_t, wanted.size()>
match_sets(const typename L::block &bytes)
{
    if constexpr (requires { L::match_sets(bytes, wanted); }) {
        return L::match_sets(bytes, wanted);
    } else {
        return match_each_set<L, wanted>(bytes, std::make_index_sequence<wanted.size()>{});
    }
}

/// The one block classifier: the masks of the classes asked for, of 64 loaded bytes.
template <typename L, unsigned classes>
[[gnu::always_inline]] inline block_masks classify(const typename L::block &bytes,
                                                   const directive_rules &rules)
{
    const auto found = match_sets<L, sets_of<classes>()>(bytes);
    block_masks masks = {};
    size_t next = 0;
    if constexpr ((classes & NEWLINES) != 0) {
        masks.newline = found[next++];
    }
    if constexpr ((classes & COMMENTS) != 0) {
        masks.hash = found[next++];
    }
    if constexpr ((classes & BLANK_BYTES) != 0) {
        masks.blank = found[next++];
    }
    if constexpr ((classes & INITIALS) != 0) {
        if (rules.blank_file_directives) {
            masks.initial |= L::match_any(bytes, BLANKED_INITIALS);
        }
        if (rules.screen_directives) {
            masks.initial |= L::match_any(bytes, REJECTED_INITIALS);
        }
    }
    if constexpr ((classes & LIST_BYTES) != 0) {
        masks.comma = found[next++];
        masks.open = found[next++];
        masks.close = found[next++];
    }
    return masks;
}

// --- Lines -----------------------------------------------------------------------------------

// A line that begins after the first newline of a block and ends in it is shorter than a block:
// the passes test the line limit of the first line that ends in each block alone.
static_assert(within_line_limit(BLOCK_SIZE - 1),
              "a line that a block holds after its first newline is within the limit");

/// Where the lines are split, and the line limit kept: whether the line that began at
/// `line_start` and runs into the block at `block` ends in time. Lines that end after the first
/// newline of a block are shorter than the block, so only the first needs the test; without a
/// newline, the block's last byte stands for it, and the next block tells in time.
inline bool ends_in_time(size_t line_start, size_t block, uint64_t newlines)
{
    // Only a line that began some 4 KiB before can be over-long here: that is tested first,
    // without waiting for the masks.
    const size_t first = index_of_lowest(newlines | uint64_t{1} << 63U);
    return within_line_limit(block + BLOCK_SIZE - line_start) ||
           within_line_limit(block + first + 1 - line_start);
}

/// Where the line after the last newline of a block begins, given that it has one.
inline size_t after_last_newline(size_t block, uint64_t newlines)
{
    return block + width_of(newlines);
}

/// A line that begins with the first bytes of a keyword the rules act on may open its
/// directive. The test looks at no more than those bytes, so a line cut short by the end of the
/// bytes counts as a match and is left to the exact test. Every keyword is compared, each test
/// taken whatever the others gave: which keyword a line opens with follows the text, and
/// branches on it would be mispredicted.
inline bool may_open_directive(const char *line, size_t available, const directive_rules &rules)
{
    if (available < KEYWORD_PREFIX) {
        return true;
    }
    uint32_t head = 0;
    for (size_t i = 0; i < KEYWORD_PREFIX; i++) {
        head |= uint32_t{static_cast<unsigned char>(line[i])} << (8 * i);
    }
    unsigned opens = 0;
    for (const directive &each : DIRECTIVES) {
        const keyword_prefix prefix = prefix_of(each.keyword);
        opens |= static_cast<unsigned>(acts_on(rules, each.action)) &
                 static_cast<unsigned>((head & prefix.mask) == prefix.bytes);
    }
    return opens != 0;
}

/// Bits of the line starts in a block that may open a directive the rules act on.
inline uint64_t directive_openers(const char *block, size_t available, const block_masks &masks,
                                  uint64_t line_starts, const directive_rules &rules)
{
    uint64_t openers = 0;
    for (uint64_t candidates = line_starts & masks.initial; candidates != 0;
         candidates &= candidates - 1) {
        const size_t at = index_of_lowest(candidates);
        if (may_open_directive(block + at, available - at, rules)) {
            openers |= uint64_t{1} << at;
        }
    }
    return openers;
}

inline bool any_rule(const directive_rules &rules)
{
    return rules.blank_file_directives || rules.screen_directives;
}

} // namespace
