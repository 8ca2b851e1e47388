// The line limit as the tests meet it: lines whose lengths are counted from it, and the report of
// an over-long line in the program's words, so that every test stands on the edge of the limit
// the program has.
#pragma once

#include "tests/model.h"
#include "transforms/text_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// A line of `length` bytes, its newline included: `fill` up to the newline.
inline std::string line_of(size_t length, char fill)
{
    return std::string(length - 1, fill) + "\n";
}

/// What the program reports when line `number` of the input `name` is over-long; the test
/// model's report too.
inline std::string over_long_report(std::string_view name, uint64_t number)
{
    return model::line_report("file: ", name, number) + " longer than " +
           std::to_string(MAX_LINE_LENGTH) + " chars\n";
}
