// What the tests of the line transforms share: a case of a line and what a transform makes of
// it, and a run of a transform that shows a read or a write past the line.
#pragma once

#include <gtest/gtest.h>

#include <string>

struct line_case {
    std::string input;
    std::string expected;
};

// Runs a transform on a copy of the line placed inside a larger buffer, so that a write past
// the line's end shows up as a changed guard byte. The guard may hold bytes that would change
// the result if the transform read them as part of the line, as the bytes past a line in the
// read buffer can.
template <typename Transform>
std::string apply(Transform transform, const std::string &input,
                  const std::string &guard = std::string(4, '\xA5'))
{
    std::string buffer = input + guard;
    const size_t length = transform(buffer.data(), input.size());
    EXPECT_LE(length, input.size()) << "a transform made the line longer";
    EXPECT_EQ(buffer.substr(input.size()), guard) << "wrote past the line";
    return buffer.substr(0, length);
}
