// Sample input for the tests of how standard output leaves: lines from one byte to most of the
// line limit, with blanks, lists and comments for the stages to change, so that the writes of
// every mode end anywhere in a block unless they are cut.
#pragma once

#include "tests/model.h"
#include "transforms/text_format.h"

#include <cstddef>
#include <string>
#include <string_view>

/// At least `bytes` bytes of short lines, each numbered by where it begins: larger than a read or
/// a buffer where a test needs that, and alike from line to line where it does not.
inline std::string numbered_lines(size_t bytes)
{
    std::string lines;
    while (lines.size() < bytes) {
        lines += "line " + std::to_string(lines.size()) + "\n";
    }
    return lines;
}

/// The records that "-n name" makes of whole lines, as the test model has them.
inline std::string records_made_of(const std::string &lines, std::string_view name)
{
    return model::run_input({.record_name = name}, "", lines).out;
}

/// About `bytes` bytes of lines, made the same way for the same seed; with directives, every
/// hundredth line opens a delete or an adjust directive, which -s rejects.
inline std::string varied_lines(size_t bytes, unsigned seed, bool with_directives = false)
{
    std::string lines;
    for (unsigned i = 0; lines.size() < bytes; i++) {
        if (with_directives && i % 100 == 50) {
            lines += i % 200 == 50 ? "delete {x}\n" : "adjust\t{y} # z\n";
            continue;
        }
        const size_t longest = i % 50 == 0 ? MAX_LINE_LENGTH * 3 / 4 : 120;
        const size_t length = (size_t{i} * seed * 37 + i / 7) % longest;
        std::string line;
        while (line.size() < length) {
            line += (line.size() / 5) % 3 == 0 ? "word " : "x, y ";
        }
        if (i % 4 == 0) {
            line += " # note";
        }
        lines += line + "\n";
    }
    return lines;
}
