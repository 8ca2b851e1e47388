// Standard output and standard error of the built program when they misbehave: output that
// cannot be written at all, writes that come back short, are interrupted or fail part of the
// way, standard error closed, full or taking a few bytes a write, and how diagnostics and
// buffered output meet in one pipe. Whatever was written must be exactly the start of the
// output, and a failure must be reported once.

#include "case_table.h"
#include "pipeline/output.h"
#include "run_program.h"
#include "sample_lines.h"
#include "transforms/text_format.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct write_fault_case : named_case {
    stdout_kind out;
    bool ignore_sigpipe;
    std::vector<std::string> arguments;
    std::string err;
    int status;
};

// clang-format off
const write_fault_case write_fault_cases[] = {
    {"dev_full", stdout_kind::dev_full, false, {"f"}, "cfgfilter: error writing standard output: No space left on device\n", 1},
    {"closed", stdout_kind::closed, false, {"f"}, "cfgfilter: error writing standard output: Bad file descriptor\n", 1},
    {"broken_pipe_sigpipe_ignored", stdout_kind::broken_pipe, true, {"f"}, "cfgfilter: error writing standard output: Broken pipe\n", 1},
    // Reported once, while the walk goes on and reports what else goes wrong.
    {"reported_once", stdout_kind::dev_full, false, {"-f", "f", "missing", "f"}, "cfgfilter: error writing standard output: No space left on device\n" "cfgfilter: unable to open file: missing\n", 1},
    // Nothing to write is no error, even where nothing could be written.
    {"closed_with_nothing_to_write", stdout_kind::closed, false, {"empty"}, "", 0},
    {"full_with_nothing_to_write", stdout_kind::dev_full, false, {"-n", "h", "empty"}, "", 0},
};
// clang-format on

class write_fault : public testing::TestWithParam<write_fault_case> {};

TEST_P(write_fault, reports_error_and_fails)
{
    const write_fault_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", "line\n");
    write_file(options.directory + "/empty", "");
    options.out = c.out;
    options.ignore_sigpipe = c.ignore_sigpipe;
    const run_result result = run_cfgfilter(c.arguments, options);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, write_fault, testing::ValuesIn(write_fault_cases), case_name());

TEST(write_fault, broken_pipe_ends_quietly_by_sigpipe)
{
    run_options options;
    options.out = stdout_kind::broken_pipe;
    options.input = "line\n";
    const run_result result = run_cfgfilter({"-"}, options);
    EXPECT_EQ(result.signal(), SIGPIPE);
    EXPECT_EQ(result.err, "");
}

// A diagnostic that cannot be written is lost, as with stdio, and the run goes on: it ends with
// its output whole and the status of the errors it could not report.
struct stderr_fault_case : named_case {
    stderr_kind err;
};

// clang-format off
const stderr_fault_case stderr_fault_cases[] = {
    {"closed", stderr_kind::closed},
    {"dev_full", stderr_kind::dev_full},
};
// clang-format on

class stderr_fault : public testing::TestWithParam<stderr_fault_case> {};

TEST_P(stderr_fault, run_ends_with_output_and_status)
{
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", "a\ndelete {x}\nb\n");
    options.err = GetParam().err;
    const run_result result = run_cfgfilter({"-s", "f", "missing", "f"}, options);
    EXPECT_EQ(result.out, "a\nb\na\nb\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code(), 1);
}

INSTANTIATE_TEST_SUITE_P(table, stderr_fault, testing::ValuesIn(stderr_fault_cases), case_name());

// Standard output leaves at the end of each opened input, standard error at once; where both
// reach one pipe, a diagnostic overtakes the output still buffered.
TEST(standard_streams, diagnostics_overtake_buffered_output)
{
    run_options options;
    options.directory = make_test_directory();
    options.merge_stderr = true;
    write_file(options.directory + "/a", "A\n");
    write_file(options.directory + "/f", "a\nb\nc\n");
    EXPECT_EQ(run_cfgfilter({"-f", "-p", "a", "missing"}, options).out,
              "file {a}\nA\n"
              "cfgfilter: unable to open file: missing\n"
              "private {}\nfile {missing}\nprivate {}\n");
    options.environment = failing_read_environment(4);
    EXPECT_EQ(run_cfgfilter({"f"}, options).out,
              "cfgfilter: error in reading file: f line: 2\na\nb\n");
}

// A diagnostic leaves in one piece, however little of it each write to standard error takes.
TEST(standard_streams, diagnostic_whole_through_short_writes_to_stderr)
{
    run_options options;
    options.input = "delete {x}\nkeep\n";
    options.environment = preload_environment(FAULTY_STDOUT_LIBRARY, {"STDERR_WRITE_CHUNK=3"});
    const run_result result = run_cfgfilter({"-s", "-"}, options);
    EXPECT_EQ(result.out, "keep\n");
    EXPECT_EQ(result.err, "cfgfilter: bogus delete directive in file: [stdin] line: 1\n");
    EXPECT_EQ(result.exit_code(), 1);
}

// Several output buffers' worth, into a pipe.
const std::string many_lines = numbered_lines(3 * PIPE_OUTPUT_BUFFER_SIZE);
// Where the disk fills up in them: half way.
const size_t full_at = many_lines.size() / 2 + 1;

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
    {"full_inside_a_large_output", {"STDOUT_WRITE_FAIL_AFTER=" + std::to_string(full_at)}, {"-"}, many_lines, many_lines.substr(0, full_at), no_space, 1},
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
// file and from standard input. The lines run from a fifth of the line limit to most of it.
TEST(stdout_fault, short_writes_of_long_lines)
{
    std::string lines;
    for (size_t i = 0; lines.size() < 300000; i++) {
        const size_t length = MAX_LINE_LENGTH / 5 + i * 337 % (MAX_LINE_LENGTH / 2);
        lines += std::string(length, static_cast<char>('a' + i % 26)) + "\n";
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
