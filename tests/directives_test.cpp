// The directive transforms: blank_file_directive (-F) and reject_bogus_directive (-s), over one
// table of lines that open a directive or come close, with what lies past each line, and the
// report of a rejected line.

#include "pipeline/diagnostics.h"
#include "tests/transformed_line.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// What lies past a line: bytes that mean nothing to a transform, and the byte that opens a
// directive, which a keyword at the very end of the line must not be taken to reach.
const std::string guards[] = {"\xA5\xA5\xA5\xA5"s, "{{{{"s};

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
    const std::string long_name(DIAGNOSTIC_BUFFER_SIZE / 2, 'n');
    const std::string longer_than_any_buffer(DIAGNOSTIC_BUFFER_SIZE + 1, 'm');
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
