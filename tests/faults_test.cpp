// Failures from outside the program: read errors injected at an exact byte, standard output
// that cannot be written, missing standard streams and an empty argument vector.

#include "case_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct read_fault_case : named_case {
    std::vector<std::string> arguments;
    std::string contents; // of the file "f", and of standard input
    int fail_after;       // bytes read before read(2) fails
    std::string out;
    std::string err;
};

// clang-format off
const read_fault_case read_fault_cases[] = {
    {"file_between_lines", {"f"}, "a\nb\nc\n", 4, "a\nb\n", "cfgfilter: error in reading file: f line: 2\n"},
    {"file_inside_line", {"f"}, "a\nb\nc\n", 5, "a\nb\n", "cfgfilter: error in reading file: f line: 2\n"},
    {"file_first_byte", {"f"}, "a\n", 0, "", "cfgfilter: error in reading file: f line: 0\n"},
    // Every later read fails too, and the walk still reaches the next operand.
    {"file_then_next_operand", {"-c", "f", "-"}, "a\n", 1, "", "cfgfilter: error in reading file: f line: 0\ncfgfilter: error in reading file: [stdin] line: 0\n"},
    {"stdin_inside_line", {"-c", "-"}, "a\nb # c\nlast", 10, "a\nb#\n", "cfgfilter: error in reading file: [stdin] line: 2\n"},
    {"records_before_error", {"-n", "h", "-"}, "a b\nc\n", 5, "h {a,b}\n", "cfgfilter: error in reading file: [stdin] line: 1\n"},
};
// clang-format on

class read_fault : public testing::TestWithParam<read_fault_case> {};

TEST_P(read_fault, reports_line_and_keeps_earlier_lines)
{
    const read_fault_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", c.contents);
    options.input = c.contents;
    options.environment = failing_read_environment(c.fail_after);
    const run_result result = run_cfgfilter(c.arguments, options);
    EXPECT_EQ(escaped(result.out), escaped(c.out));
    EXPECT_EQ(escaped(result.err), escaped(c.err));
    EXPECT_EQ(result.exit_code(), 1);
}

INSTANTIATE_TEST_SUITE_P(table, read_fault, testing::ValuesIn(read_fault_cases), case_name());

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

// Opened while descriptor 0 is free, a named input gets it; that makes it no standard input.
TEST(standard_streams, named_file_read_with_stdin_closed)
{
    run_options options;
    options.in = stdin_kind::closed;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", "a b\n# c\n");
    const run_result result = run_cfgfilter({"-f", "-c", "f", "f"}, options);
    EXPECT_EQ(result.out, "file {f}\na b\n\nfile {f}\na b\n\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code(), 0);
}

TEST(standard_streams, closed_stdin_is_a_read_error)
{
    run_options options;
    options.in = stdin_kind::closed;
    const run_result result = run_cfgfilter({"-f", "-"}, options);
    EXPECT_EQ(result.out, "file {[stdin]}\n");
    EXPECT_EQ(result.err, "cfgfilter: error in reading file: [stdin] line: 0\n");
    EXPECT_EQ(result.exit_code(), 1);
}

// Linux hands a program started with no arguments at all an empty argv[0]; other systems hand it
// argc 0 and a null argv[0]. Either way the program needs a name for its messages.
TEST(standard_streams, empty_argument_vector_uses_default_name)
{
    run_options options;
    options.empty_argv = true;
    const run_result result = run_cfgfilter({}, options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "usage: cfgfilter [-n name] [-f [-d dir]] [-c] [-p] [-s] file ...\n");
    EXPECT_EQ(result.exit_code(), 2);
}

TEST(standard_streams, diagnostics_carry_the_invocation_name)
{
    run_options options;
    const run_result result = run_cfgfilter({"missing"}, options);
    EXPECT_EQ(result.err, "cfgfilter: unable to open file: missing\n");
    options.argv0 = CFGFILTER_PRELOADABLE_BINARY;
    const run_result by_path = run_cfgfilter({}, options);
    EXPECT_EQ(by_path.err,
              "usage: " + options.argv0 + " [-n name] [-f [-d dir]] [-c] [-p] [-s] file ...\n");
    EXPECT_EQ(by_path.exit_code(), 2);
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

// A named file larger than 32 bits of offset opens on every processor. Past its few lines it
// is a hole, which reads as NUL bytes: one over-long line, which ends the reading at once.
TEST(large_file, sparse_named_file_over_4_gib)
{
    run_options options;
    options.directory = make_test_directory();
    const std::string path = options.directory + "/sparse";
    write_file(path, "a b\nc\n");
    ASSERT_EQ(truncate(path.c_str(), off_t{5} << 30), 0);
    const run_result result = run_cfgfilter({"-f", "sparse"}, options);
    EXPECT_EQ(result.out, "file {sparse}\na b\nc\n");
    EXPECT_EQ(result.err, "cfgfilter: file: sparse line: 3 longer than 4096 chars\n");
    EXPECT_EQ(result.exit_code(), 1);
    (void)unlink(path.c_str());
}

} // namespace
