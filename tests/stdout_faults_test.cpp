// Standard output that misbehaves part of the way: writes that come back short, writes
// interrupted by a signal, and a disk that fills in the middle of the output. Whatever was
// written must be exactly the start of the output, and a failure must be reported.

#include "case_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Several output buffers' worth.
const std::string many_lines = [] {
    std::string lines;
    while (lines.size() < 400000) {
        lines += "a line of text number " + std::to_string(lines.size()) + "\n";
    }
    return lines;
}();

const std::string no_space = "cfgfilter: error writing standard output: No space left on device\n";

struct stdout_fault_case : named_case {
    std::vector<std::string> settings; // for the shim
    std::vector<std::string> arguments;
    std::string input;
    std::string out;
    std::string err;
    int status;
};

// clang-format off
const stdout_fault_case stdout_fault_cases[] = {
    {"short_writes", {"STDOUT_WRITE_CHUNK=777"}, {"-"}, many_lines, many_lines, "", 0},
    {"interrupted_writes", {"STDOUT_WRITE_INTERRUPT=1"}, {"-n", "h", "-"}, "a b\nc\n", "h {a,b}\nh {c}\n", "", 0},
    {"interrupted_short_writes", {"STDOUT_WRITE_INTERRUPT=1", "STDOUT_WRITE_CHUNK=4096"}, {"-c", "-"}, many_lines, many_lines, "", 0},
    {"full_inside_a_line", {"STDOUT_WRITE_FAIL_AFTER=5"}, {"-"}, "a\nb\nc\n", "a\nb\nc", no_space, 1},
    {"full_inside_a_large_output", {"STDOUT_WRITE_FAIL_AFTER=200001"}, {"-"}, many_lines, many_lines.substr(0, 200001), no_space, 1},
    // Reported once; the walk goes on and reports the next error too.
    {"full_then_more_inputs", {"STDOUT_WRITE_FAIL_AFTER=3"}, {"-f", "-", "missing", "-"}, "a\nb\n", "fil", no_space + "cfgfilter: unable to open file: missing\n", 1},
    // Room for exactly all of the output is no error.
    {"full_just_after_the_output", {"STDOUT_WRITE_FAIL_AFTER=4"}, {"-"}, "a\nb\n", "a\nb\n", "", 0},
};
// clang-format on

class stdout_fault : public testing::TestWithParam<stdout_fault_case> {};

TEST_P(stdout_fault, keeps_what_was_written_and_reports_failure)
{
    const stdout_fault_case &c = GetParam();
    run_options options;
    options.input = c.input;
    options.environment = preload_environment(FAULTY_STDOUT_LIBRARY, c.settings);
    const run_result result = run_cfgfilter(c.arguments, options);
    EXPECT_EQ(result.out.size(), c.out.size());
    EXPECT_TRUE(result.out == c.out) << "standard output differs from what it must be";
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, stdout_fault, testing::ValuesIn(stdout_fault_cases), case_name());

// Writes shorter than the lines, through the runs written straight from the read buffer, from a
// file and from standard input.
TEST(stdout_fault, short_writes_of_long_lines)
{
    std::string lines;
    for (size_t i = 0; lines.size() < 300000; i++) {
        lines += std::string(800 + i * 337 % 2200, static_cast<char>('a' + i % 26)) + "\n";
    }
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", lines);
    for (const char *chunk : {"777", "10"}) {
        for (const char *operand : {"f", "-"}) {
            SCOPED_TRACE(testing::Message() << "chunk " << chunk << ", operand " << operand);
            options.input = operand[0] == '-' ? lines : "";
            options.environment =
                preload_environment(FAULTY_STDOUT_LIBRARY, {"STDOUT_WRITE_CHUNK="s + chunk});
            const run_result result = run_cfgfilter({operand}, options);
            EXPECT_EQ(result.out.size(), lines.size());
            EXPECT_TRUE(result.out == lines) << "standard output differs from the input";
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.exit_code(), 0);
        }
    }
}

} // namespace
