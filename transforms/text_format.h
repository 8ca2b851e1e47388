// The rules of the text the program reads, each written once: every transform, every pass over
// the read buffer and the record writer take them from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

/// A line ends after its newline.
constexpr char NEWLINE = '\n';

/// A line holds at most this many bytes, its newline included.
constexpr size_t MAX_LINE_LENGTH = 4096;

/// Whether a line of this many bytes, its newline included, is within the limit.
constexpr bool within_line_limit(size_t length)
{
    return length <= MAX_LINE_LENGTH;
}

/// The blank bytes. No other byte is white space to this program.
constexpr std::array<char, 2> BLANKS = {' ', '\t'};

constexpr bool is_blank(char byte)
{
    for (const char blank : BLANKS) {
        if (byte == blank) {
            return true;
        }
    }
    return false;
}

/// A comment runs from this byte to the end of its line.
constexpr char COMMENT = '#';

/// What stands before the "#" that a comment cut after nothing but blanks leaves, so that the
/// line does not start with "#".
constexpr char MARKER_LEAD = ' ';

/// List normalisation: items are separated by runs of blanks and commas, and a group runs from
/// its opening bracket to the first closing one.
constexpr char LIST_COMMA = ',';
constexpr char GROUP_OPEN = '(';
constexpr char GROUP_CLOSE = ')';

/// A directive opens with its keyword in the first column, then optional blanks, then this.
constexpr char DIRECTIVE_OPEN = '{';

/// What a stage does with a line that opens a directive.
enum class directive_action {
    blank,  // its bytes become spaces (-F)
    reject, // it is emptied and reported (-s)
};

struct directive {
    std::string_view keyword;
    directive_action action;
    const char *report; // the diagnostic of a rejected one, before the input's name
};

/// The directives the stages act on: a new keyword is one more line here.
constexpr directive DIRECTIVES[] = {
    {"file", directive_action::blank, nullptr},
    {"delete", directive_action::reject, "bogus delete directive in file: "},
    {"adjust", directive_action::reject, "bogus adjust directive in file: "},
};

/// The first bytes of a keyword that a quick test compares as one word.
constexpr size_t KEYWORD_PREFIX = 4;

/// The first KEYWORD_PREFIX bytes of a keyword, the first byte lowest, and the mask of those
/// that the keyword has; the same on any byte order, as the line's bytes are taken the same way.
struct keyword_prefix {
    uint32_t bytes;
    uint32_t mask;
};

constexpr keyword_prefix prefix_of(std::string_view keyword)
{
    keyword_prefix prefix = {0, 0};
    for (size_t i = 0; i < KEYWORD_PREFIX && i < keyword.size(); i++) {
        prefix.bytes |= uint32_t{static_cast<unsigned char>(keyword[i])} << (8 * i);
        prefix.mask |= uint32_t{0xFF} << (8 * i);
    }
    return prefix;
}

/// The record form: "name {value}" and a newline.
constexpr std::string_view RECORD_OPEN = " {";
constexpr std::string_view RECORD_CLOSE = "}\n";

/// The records that the driver writes around each input.
constexpr std::string_view HEADER_RECORD = "file";
constexpr std::string_view TRAILER_RECORD = "private";
constexpr std::string_view STDIN_OPERAND = "-";
constexpr std::string_view STDIN_NAME = "[stdin]";
