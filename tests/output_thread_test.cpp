// The writer thread of the output, through the built program: where it takes the writes, and
// that it changes nothing the program is held to: the bytes, the diagnostic and status of a
// write error, reported once with nothing written after it, the end that SIGPIPE or SIGXFSZ
// brings, and the refusal of an input that is the output file. The inputs are many times what
// the output buffers hold, so that the thread starts where it may; a build without the thread
// runs the same cases, and its program writes everything from its one thread.

#include "case_table.h"
#include "pipeline/output.h"
#include "pipeline/reader.h"
#include "pipeline/writer.h"
#include "run_program.h"
#include "sample_lines.h"
#include "start_program.h"
#include "tests/model.h"
#include "write_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Many times what the output buffers hold, into a pipe and into a file.
constexpr size_t LARGE = size_t{2} << 20;

const std::string large_input = numbered_lines(LARGE);

// Less than a buffer.
const std::string small_input = numbered_lines(1000);

// With -s or -F and without -c, the lines that may open a directive go through the stages one
// by one, and the runs of lines between them leave as they lie in the read buffer. Here a
// directive every 20 lines, delete and file in turn, cuts the runs short: they are copied into
// the buffers, which fill and go to the writer thread. They alternate with runs longer than a
// read, which the program's own thread writes straight from the read buffer once the writer has
// written what it holds: a writer that lags behind must still have its bytes come first.
std::string directives_among_long_runs()
{
    std::string text;
    for (int round = 0; round < 3; round++) {
        const size_t buffered_end = text.size() + 2 * PIPE_OUTPUT_BUFFER_SIZE;
        for (unsigned i = 1; text.size() < buffered_end; i++) {
            const char *directive = i % 40 == 0 ? "delete {x}\n" : "file {x}\n";
            text += i % 20 == 0 ? directive : "line " + std::to_string(i) + "\n";
        }
        text += numbered_lines(2 * FILE_READ_SIZE);
    }
    return text;
}

const std::string long_runs_input = directives_among_long_runs();

// Each write waits this long, so that the writer thread lags behind the program.
const std::string slow_writes = "STDOUT_WRITE_DELAY_MS=10";

struct where_case : named_case {
    model::options set;
    stdout_kind out;
    bool merge_stderr; // "2>&1": standard error shares the pipe or the file
    const std::string *input;
    bool takes_thread; // in a build that has it
};

// clang-format off
const where_case where_cases[] = {
    {"stripped_into_a_pipe", {.strip_comments = true}, stdout_kind::pipe, false, &large_input, true},
    {"records_into_a_pipe", {.record_name = "h"}, stdout_kind::pipe, false, &large_input, true},
    {"stripped_into_a_file", {.strip_comments = true}, stdout_kind::file_truncate, false, &large_input, true},
    {"screened_appended_to_a_file", {.strip_comments = true, .screen_directives = true, .blank_file_directives = true}, stdout_kind::file_append, false, &large_input, true},
    // Runs that leave straight from the read buffer, after the buffers of a slow writer.
    {"screened_runs_into_a_pipe", {.screen_directives = true}, stdout_kind::pipe, false, &long_runs_input, true},
    {"screened_runs_into_a_file", {.screen_directives = true}, stdout_kind::file_truncate, false, &long_runs_input, true},
    {"blanked_runs_into_a_pipe", {.blank_file_directives = true}, stdout_kind::pipe, false, &long_runs_input, true},
    {"blanked_runs_into_a_file", {.blank_file_directives = true}, stdout_kind::file_truncate, false, &long_runs_input, true},
    // A small input never fills a buffer, and so never starts the thread.
    {"small_input_into_a_pipe", {.strip_comments = true}, stdout_kind::pipe, false, &small_input, false},
    // Where standard error writes into the same pipe or file, the order of the two matters.
    {"pipe_shared_with_stderr", {.strip_comments = true}, stdout_kind::pipe, true, &large_input, false},
    {"file_shared_with_stderr", {.record_name = "h"}, stdout_kind::file_truncate, true, &large_input, false},
    // A device that takes writes at no cost gains nothing from a thread.
    {"dev_null", {.strip_comments = true}, stdout_kind::dev_null, false, &large_input, false},
};
// clang-format on

class writer_thread : public testing::TestWithParam<where_case> {};

TEST_P(writer_thread, takes_the_writes_where_it_may)
{
    const where_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    const std::string &input = *c.input;
    write_file(options.directory + "/in", input);
    options.out = c.out;
    options.output_file = "out";
    options.merge_stderr = c.merge_stderr;
    const std::string log = options.directory + "/log";
    // Long runs, which the program's own thread writes between the writer's buffers: each write
    // is slowed down, so that the writer lags behind.
    const bool among_long_runs = c.input == &long_runs_input;
    options.environment =
        among_long_runs ? preload_environment({FAULTY_STDOUT_LIBRARY, WRITE_OFFSETS_LIBRARY},
                                              {slow_writes, "WRITE_OFFSETS_LOG=" + log})
                        : preload_environment(WRITE_OFFSETS_LIBRARY, {"WRITE_OFFSETS_LOG=" + log});
    std::vector<std::string> arguments = model::command_line(c.set);
    arguments.emplace_back("in");
    const run_result result = run_cfgfilter(arguments, options);
    const model::outcome expected = model::run_input(c.set, "in", input);
    EXPECT_EQ(result.err, expected.err);
    EXPECT_EQ(result.exit_code(), expected.err.empty() ? 0 : 1);
    if (c.out == stdout_kind::pipe) {
        EXPECT_EQ(result.out.size(), expected.out.size());
        EXPECT_TRUE(result.out == expected.out) << "the output differs";
    } else if (c.out != stdout_kind::dev_null) {
        const std::string written = read_file(options.directory + "/out");
        EXPECT_EQ(written.size(), expected.out.size());
        EXPECT_TRUE(written == expected.out) << "the output file differs";
    }
    const std::vector<landed_write> writes = read_write_log(log);
    EXPECT_FALSE(writes.empty());
    EXPECT_EQ(made_by_another_thread(writes), c.takes_thread && WRITER_THREAD_BUILT);
    EXPECT_EQ(thread_started(writes), c.takes_thread && WRITER_THREAD_BUILT);
    EXPECT_EQ(first_thread_writes_between(writes), among_long_runs && WRITER_THREAD_BUILT);
}

INSTANTIATE_TEST_SUITE_P(table, writer_thread, testing::ValuesIn(where_cases), case_name());

// Where no thread can be started, the program writes everything itself, the same bytes. It asks
// for the writer thread at its first full buffer, in a build that has it, and once refused does
// not ask again at every buffer.
TEST(writer_thread, refused_the_thread_the_program_writes_itself)
{
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/in", large_input);
    const std::string log = options.directory + "/log";
    const std::string refusals = options.directory + "/refusals";
    options.environment =
        preload_environment({REFUSE_THREAD_LIBRARY, WRITE_OFFSETS_LIBRARY},
                            {"WRITE_OFFSETS_LOG=" + log, "REFUSE_THREAD_LOG=" + refusals});
    for (const stdout_kind out : {stdout_kind::pipe, stdout_kind::file_truncate}) {
        SCOPED_TRACE(out == stdout_kind::pipe ? "into a pipe" : "into a file");
        write_file(refusals, "");
        options.out = out;
        options.output_file = "out";
        const run_result result = run_cfgfilter({"-n", "h", "in"}, options);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.exit_code(), 0);
        const std::string refused = read_file(refusals);
        EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), WRITER_THREAD_BUILT ? 1 : 0)
            << "threads asked for and refused";
        const std::string written =
            out == stdout_kind::pipe ? result.out : read_file(options.directory + "/out");
        EXPECT_TRUE(written == records_made_of(large_input, "h")) << "the output differs";
        const std::vector<landed_write> writes = read_write_log(log);
        EXPECT_GT(writes.size(), size_t{1});
        EXPECT_FALSE(made_by_another_thread(writes));
        EXPECT_EQ(bytes_written(writes), static_cast<long long>(written.size()))
            << "bytes that the program's own thread did not write";
        (void)unlink(log.c_str());
    }
}

// Write errors where the writer thread meets them. The run goes on over the inputs after the
// error, which are read and reported as ever, and the error is reported once, before them.
const std::string missing = "cfgfilter: unable to open file: missing\n";
const std::string write_error = "cfgfilter: error writing standard output: ";
const std::string broken_pipe_error = write_error + "Broken pipe\n";

// Larger than a file output may grow, and than the pipes and buffers on the way hold.
const std::string over_the_limit = numbered_lines(OUTPUT_FILE_SIZE_LIMIT + LARGE);

struct fault_case : named_case {
    stdout_kind out;
    bool ignore_signal;                // SIGPIPE into a pipe, SIGXFSZ into a file
    std::vector<std::string> settings; // of the faulty-stdout shim, when not empty
    std::string err;
    int status; // -1 when the run ends by `signal`
    int signal;
    size_t kept; // how much of the output the pipe or the file holds at the end
};

// A disk that has room again after one failed write: nothing may be written after the failure.
const std::vector<std::string> full_once = {"STDOUT_WRITE_FAIL_AFTER=300001",
                                            "STDOUT_WRITE_FAIL_TIMES=1"};

// clang-format off
const fault_case fault_cases[] = {
    {"broken_pipe_with_sigpipe_ignored", stdout_kind::broken_pipe, true, {}, broken_pipe_error + missing, 1, 0, 0},
    {"broken_pipe_ends_by_sigpipe", stdout_kind::broken_pipe, false, {}, "", -1, SIGPIPE, 0},
    {"file_size_limit_with_sigxfsz_ignored", stdout_kind::file_truncate, true, {}, write_error + "File too large\n" + missing, 1, 0, OUTPUT_FILE_SIZE_LIMIT},
    {"file_size_limit_ends_by_sigxfsz", stdout_kind::file_truncate, false, {}, "", -1, SIGXFSZ, OUTPUT_FILE_SIZE_LIMIT},
    {"full_disk_with_room_again", stdout_kind::pipe, false, full_once, write_error + "No space left on device\n" + missing, 1, 0, 300001},
};
// clang-format on

class threaded_write_fault : public testing::TestWithParam<fault_case> {};

TEST_P(threaded_write_fault, reported_once_and_nothing_written_after_it)
{
    const fault_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/large", over_the_limit);
    options.out = c.out;
    options.output_file = "out";
    options.ignore_sigpipe = c.ignore_signal && c.out == stdout_kind::broken_pipe;
    options.ignore_sigxfsz = c.ignore_signal && c.out == stdout_kind::file_truncate;
    if (!c.settings.empty()) {
        options.environment = preload_environment(FAULTY_STDOUT_LIBRARY, c.settings);
    }
    const run_result result = run_cfgfilter({"-c", "large", "missing", "large"}, options);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code(), c.status);
    EXPECT_EQ(result.signal(), c.signal);
    const std::string kept =
        c.out == stdout_kind::file_truncate ? read_file(options.directory + "/out") : result.out;
    EXPECT_EQ(kept.size(), c.kept);
    EXPECT_TRUE(kept == over_the_limit.substr(0, c.kept)) << "what was written differs";
}

INSTANTIATE_TEST_SUITE_P(table, threaded_write_fault, testing::ValuesIn(fault_cases), case_name());

// The diagnostic of a write error that the writer thread meets comes when the program next hands
// it a buffer, not at the end of the input: before most of the input's own diagnostics, here of
// the directives that -s rejects all through it.
TEST(threaded_write_fault, reported_soon_among_the_diagnostics_of_lines)
{
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/large", varied_lines(4 * LARGE, 3, true));
    options.out = stdout_kind::broken_pipe;
    options.ignore_sigpipe = true;
    const run_result result = run_cfgfilter({"-c", "-s", "large"}, options);
    EXPECT_EQ(result.exit_code(), 1);
    const std::vector<std::string_view> diagnostics = model::split_lines(result.err).lines;
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), broken_pipe_error), 1);
    const auto found = std::find(diagnostics.begin(), diagnostics.end(), broken_pipe_error);
    const auto before = static_cast<size_t>(found - diagnostics.begin());
    EXPECT_LT(before, diagnostics.size() / 4)
        << "after " << before << " of " << diagnostics.size() << " diagnostics";
}

// The reader of the output goes away part of the way through, while the writer thread waits on
// the full pipe. SIGPIPE is ignored, as start_program() leaves it for the program.
TEST(threaded_write_fault, reader_that_goes_away)
{
    const std::string directory = make_test_directory();
    write_file(directory + "/large", over_the_limit);
    // Standard input is not read; it ends standard output's reading once that has gone.
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out[2];
    int err[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const std::string log = directory + "/log";
    const pid_t child =
        start_program({"-c", "large", "missing", "large"}, {nothing, out[1], err[1]}, directory,
                      preload_environment(WRITE_OFFSETS_LIBRARY, {"WRITE_OFFSETS_LOG=" + log}));
    ASSERT_GT(child, 0);
    close(out[1]);
    close(err[1]);
    std::string received;
    EXPECT_TRUE(read_until(out[0], received, LARGE / 4, RUN_TIME_LIMIT_SECONDS * 1000));
    close(out[0]);
    EXPECT_TRUE(received == over_the_limit.substr(0, received.size())) << "the output differs";
    std::string rest;
    std::string diagnostics;
    const int status = finish_program(child, nothing, err[0], rest, diagnostics);
    EXPECT_EQ(diagnostics, broken_pipe_error + missing);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
    EXPECT_EQ(made_by_another_thread(read_write_log(log)), WRITER_THREAD_BUILT);
}

// Header records, each as long as an argument may be, of inputs that cannot be opened fill the
// buffers without a flush between them, so that the writer thread holds some when the output
// file comes to be read. Checked before the writer, slowed down here, has written them, the
// file would look empty, and be read.
TEST(input_is_output, checked_once_what_was_handed_on_is_written)
{
    const std::string directory = make_test_directory();
    run_options options;
    options.directory = directory;
    options.out = stdout_kind::file_truncate;
    options.output_file = "out";
    options.environment = preload_environment(FAULTY_STDOUT_LIBRARY, {"STDOUT_WRITE_DELAY_MS=50"});
    const std::string header_directory(100000, 'd');
    std::vector<std::string> arguments = {"-f", "-d", header_directory};
    std::string expected_out;
    for (const std::string name : {"m1", "m2", "m3", "m4", "out"}) {
        arguments.push_back(name);
        const std::string header = std::string(header_directory).append("/").append(name);
        expected_out += model::record_of(HEADER_RECORD, header);
    }
    const std::string expected_err = "cfgfilter: unable to open file: m1\n"
                                     "cfgfilter: unable to open file: m2\n"
                                     "cfgfilter: unable to open file: m3\n"
                                     "cfgfilter: unable to open file: m4\n"
                                     "cfgfilter: input file is output file: out\n";
    const run_result result = run_cfgfilter(arguments, options);
    EXPECT_EQ(result.err, expected_err);
    EXPECT_EQ(result.exit_code(), 1);
    const std::string written = read_file(directory + "/out");
    EXPECT_EQ(written.size(), expected_out.size());
    EXPECT_TRUE(written == expected_out) << "the output file differs";
}

} // namespace
