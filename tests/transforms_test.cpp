// Tables of input line -> transformed line for each transform.

#include "pipeline/diagnostics.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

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
                  const std::string &guard = "\xA5\xA5\xA5\xA5"s)
{
    std::string buffer = input + guard;
    const size_t length = transform(buffer.data(), input.size());
    EXPECT_LE(length, input.size()) << "a transform made the line longer";
    EXPECT_EQ(buffer.substr(input.size()), guard) << "wrote past the line";
    return buffer.substr(0, length);
}

// What lies past a line: bytes that mean nothing to a transform, and the byte that opens a
// directive, which a keyword at the very end of the line must not be taken to reach.
const std::string guards[] = {"\xA5\xA5\xA5\xA5"s, "{{{{"s};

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

struct directive_case {
    std::string input;
    std::string blanked;  // blank_file_directive's result
    const char *rejected; // reject_bogus_directive's keyword, or null when it keeps the line
};

const directive_case directive_cases[] = {
    {"file {x}\n", "        \n", nullptr},
    {"file{x}", "       ", nullptr},
    {"file \t {x}", "          ", nullptr},
    {"file {x}\nrest", "        \nrest", nullptr},
    {"file {", "      ", nullptr},
    {"filex {y}", "filex {y}", nullptr},
    {"file", "file", nullptr},
    {"file ", "file ", nullptr},
    {"file x {", "file x {", nullptr},
    {" file {x}", " file {x}", nullptr},
    {"File {x}", "File {x}", nullptr},
    {"file\n{x}", "file\n{x}", nullptr},
    {"file\0{x}"s, "file\0{x}"s, nullptr},
    {"file {\0x\n"s, "        \n"s, nullptr},
    {"delete {x}\n", "delete {x}\n", "delete"},
    {"delete{", "delete{", "delete"},
    {"delete {x}#", "delete {x}#", "delete"},
    {"deletex {", "deletex {", nullptr},
    {"delete", "delete", nullptr},
    {"delete#", "delete#", nullptr},
    {"adjust\t\t{", "adjust\t\t{", "adjust"},
    {"adjust x {", "adjust x {", nullptr},
    {"adjust", "adjust", nullptr},
    {"delete \t", "delete \t", nullptr},
    {"file\t", "file\t", nullptr},
    {" delete {", " delete {", nullptr},
    {"Delete {", "Delete {", nullptr},
    {"del", "del", nullptr},
    {"", "", nullptr},
};

TEST(blank_file_directive, table)
{
    for (const std::string &guard : guards) {
        for (const directive_case &c : directive_cases) {
            const std::string blanked = apply(blank_file_directive, c.input, guard);
            EXPECT_EQ(blanked, c.blanked) << "input: " << c.input << ", before: " << guard;
            EXPECT_EQ(blanked.size(), c.input.size());
        }
    }
}

TEST(reject_bogus_directive, table)
{
    for (const std::string &guard : guards) {
        for (const directive_case &c : directive_cases) {
            SCOPED_TRACE("input: " + c.input + ", before: " + guard);
            exit_status = 0;
            testing::internal::CaptureStderr();
            const std::string result =
                apply([](char *line,
                         size_t length) { return reject_bogus_directive("conf", 7, line, length); },
                      c.input, guard);
            const std::string diagnostics = testing::internal::GetCapturedStderr();
            if (c.rejected != nullptr) {
                EXPECT_EQ(result, "");
                EXPECT_EQ(diagnostics, program_name + ": bogus "s + c.rejected +
                                           " directive in file: conf line: 7\n");
                EXPECT_EQ(exit_status, 1);
            } else {
                EXPECT_EQ(result, c.input);
                EXPECT_EQ(diagnostics, "");
                EXPECT_EQ(exit_status, 0);
            }
        }
    }
}

TEST(reject_bogus_directive, reports_line_numbers_beyond_32_bits)
{
    std::string line = "adjust {";
    testing::internal::CaptureStderr();
    reject_bogus_directive("big", 5000000000ULL, line.data(), line.size());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              program_name + ": bogus adjust directive in file: big line: 5000000000\n"s);
}

// The report is built without a format: it must read the same for the widest line number and
// for a name longer than the report's own buffer.
TEST(reject_bogus_directive, reports_any_name_and_number_in_full)
{
    const std::string long_name(3000, 'n');
    const std::string longer_than_any_buffer(9000, 'm');
    const struct {
        const char *name;
        uint64_t number;
        const char *number_text;
    } cases[] = {
        {"a", 1, "1"},
        {"[stdin]", 18446744073709551615ULL, "18446744073709551615"},
        {long_name.c_str(), 10, "10"},
        {longer_than_any_buffer.c_str(), 11, "11"},
    };
    for (const auto &c : cases) {
        std::string line = "delete {";
        testing::internal::CaptureStderr();
        reject_bogus_directive(c.name, c.number, line.data(), line.size());
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  program_name + ": bogus delete directive in file: "s + c.name +
                      " line: " + c.number_text + "\n");
    }
}

} // namespace
