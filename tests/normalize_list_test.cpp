// normalize_list, the list normalisation of -n: a table of lines and the lists they become.

#include "tests/transformed_line.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(normalize_list, table)
{
    const line_case cases[] = {
        {"a b", "a,b"},
        {"a  ,  b", "a,b"},
        {"a,,b", "a,b"},
        {"a , , b", "a,b"},
        {",a", ",a"},
        {" , a", ",a"},
        {",,a", ",a"},
        {"a,", "a"},
        {"a ,", "a"},
        {"a , ,, ", "a"},
        {"  \ta", "a"},
        {"a\tb\n", "a,b"},
        {"a\nb", "ab"}, // a newline is dropped, not a separator
        {"a (b c)", "a(bc)"},
        {"a(b c) d", "a(bc),d"},
        {"x ( y , z ) w", "x(y,z),w"},
        {"(x y)z", "(xy)z"},
        {"(a) (b)", "(a)(b)"},
        {"a b)c d", "a,b)c,d"},
        {"((a b) c d)", "((ab),c,d)"}, // groups do not nest: the first ")" ends it
        {"a#", "a#"},
        {"", ""},
        {" \t ", ""},
        {",,,", ""},
        {" , , ", ""},
        {"a\rb c\r", "a\rb,c\r"},
        {"\xC3\xA9t\xC3\xA9 \xFF", "\xC3\xA9t\xC3\xA9,\xFF"},
        {"a\0b c"s, "a\0b,c"s},
        {"\0 \0"s, "\0,\0"s},
    };
    for (const line_case &c : cases) {
        EXPECT_EQ(apply(normalize_list, c.input), c.expected) << "input: " << c.input;
    }
}

} // namespace
