// strip_comment, the comment stripping of -c and -n: a table of lines and what is left of
// them.

#include "tests/transformed_line.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(strip_comment, table)
{
    const line_case cases[] = {
        {"abc\n", "abc"},
        {"abc  # comment\n", "abc#"},
        {"# comment\n", ""},
        {"   # c\n", " #"},
        {"\t# c\n", " #"},
        {"a#b#c\n", "a#"},
        {"x#\n", "x#"},
        {"a \t \n", "a"},
        {"  \t\n", ""},
        {"", ""},
        {"#", ""},
        {"no newline", "no newline"},
        {"a\r\n", "a\r"},        // a carriage return is an ordinary byte
        {"a \r # c\n", "a \r#"}, // and is not stripped as a blank
        {"a\0b # c\n"s, "a\0b#"s},
        {"a\0#\n"s, "a\0#"s},
        {"\0 \n"s, "\0"s},
    };
    for (const line_case &c : cases) {
        EXPECT_EQ(apply(strip_comment, c.input), c.expected) << "input: " << c.input;
    }
}

} // namespace
