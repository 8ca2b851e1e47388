// How standard output leaves in writes. Into a regular file, every write starts and ends on a
// 64 KiB block of the file but at a flush, whatever offset the file stood at, and large writes
// carry most of the output. Into a pipe, no write is larger than the pipe holds once grown, and
// none but the writer thread's larger than a pipe holds by default (tests/output_pipe_size_test.cpp
// has the writer's writes into pipes of each size); nor is one into a file that standard error
// writes too ("> log 2>&1"), where each diagnostic must stand where the records before it were
// made. The bytes are those of a pipe in every case.

#include "case_table.h"
#include "pipeline/output.h"
#include "run_program.h"
#include "sample_lines.h"
#include "tests/model.h"
#include "write_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr auto FILE_BLOCK = static_cast<long long>(FILE_BLOCK_SIZE);
constexpr auto LARGE_WRITE = static_cast<long long>(FILE_WRITE_SIZE);
constexpr auto PIPE_WRITE = static_cast<long long>(STREAM_BUFFER_SIZE);
constexpr auto GROWN_PIPE_WRITE = static_cast<long long>(PIPE_SIZE);

// Whether the writes into a pipe carry the whole output, each no more than its thread may write
// at once: the writer thread what the grown pipe holds, the program's own thread what a pipe
// holds by default.
void expect_pipe_writes(const std::vector<landed_write> &writes, const std::string &output)
{
    for (const landed_write &write : writes) {
        EXPECT_LE(write.size(), write.from_other_thread ? GROWN_PIPE_WRITE : PIPE_WRITE)
            << (write.from_other_thread ? "by the writer thread" : "by the program's own thread");
    }
    EXPECT_EQ(bytes_written(writes), static_cast<long long>(output.size())) << "writes are missing";
}

// Three inputs, one of them small, and more than two large writes (2 * FILE_WRITE_SIZE) of output
// from them in every mode.
const std::vector<std::pair<std::string, std::string>> &inputs()
{
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"large", varied_lines(420000, 3)},
        {"small", "a b # c\n"},
        {"other", varied_lines(230000, 5)}};
    return files;
}

struct run_in_pipes {
    std::string out;                  // of the whole run
    std::set<long long> flushes;      // where each input's output ends within it
    std::vector<landed_write> writes; // of the whole run
};

// The run into a pipe, and each input alone into a pipe, whose output ends at a flush of the
// whole run.
run_in_pipes run_into_pipes(const std::vector<std::string> &options, const std::string &directory,
                            long long offset)
{
    run_in_pipes expected;
    run_options run;
    run.directory = directory;
    std::vector<std::string> arguments = options;
    std::string concatenated;
    for (const auto &[name, contents] : inputs()) {
        std::string path = directory;
        write_file(path.append("/").append(name), contents);
        std::vector<std::string> alone = options;
        alone.push_back(name);
        concatenated += run_cfgfilter(alone, run).out;
        expected.flushes.insert(offset + static_cast<long long>(concatenated.size()));
        arguments.push_back(name);
    }
    const std::string log = directory + "/pipe.log";
    (void)unlink(log.c_str());
    run.environment = preload_environment(WRITE_OFFSETS_LIBRARY, {"WRITE_OFFSETS_LOG=" + log});
    const run_result whole = run_cfgfilter(arguments, run);
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.exit_code(), 0);
    EXPECT_TRUE(whole.out == concatenated) << "the inputs run one by one write other bytes";
    expected.out = whole.out;
    expected.writes = read_write_log(log);
    return expected;
}

std::vector<std::string> operands()
{
    std::vector<std::string> names;
    for (const auto &input : inputs()) {
        names.push_back(input.first);
    }
    return names;
}

struct block_case : named_case {
    std::vector<std::string> options;
    stdout_kind sink;
    size_t before; // bytes the output file holds before the run
};

// clang-format off
const block_case block_cases[] = {
    {"plain_appended_after_1000", {}, stdout_kind::file_append, 1000},
    {"stripped_appended_after_1000", {"-c"}, stdout_kind::file_append, 1000},
    {"records_appended_after_1000", {"-n", "h"}, stdout_kind::file_append, 1000},
    {"stripped_read_write_past_a_block", {"-c"}, stdout_kind::file_read_write_at_end, FILE_BLOCK_SIZE + 1000},
    {"records_read_write_past_a_block", {"-n", "h"}, stdout_kind::file_read_write_at_end, FILE_BLOCK_SIZE + 1000},
    {"screened_read_write_on_a_block", {"-c", "-s", "-F"}, stdout_kind::file_read_write_at_end, FILE_BLOCK_SIZE},
    {"plain_from_the_start", {}, stdout_kind::file_truncate, 0},
    {"records_from_the_start", {"-n", "h"}, stdout_kind::file_truncate, 0},
};
// clang-format on

class block_writes : public testing::TestWithParam<block_case> {};

TEST_P(block_writes, writes_start_and_end_on_blocks_but_at_flushes)
{
    const block_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    const std::string prefix(c.before, 'p');
    const auto offset = static_cast<long long>(c.before);
    const run_in_pipes expected = run_into_pipes(c.options, options.directory, offset);
    ASSERT_GT(expected.out.size(), 2 * FILE_WRITE_SIZE);

    write_file(options.directory + "/out", prefix);
    options.out = c.sink;
    options.output_file = "out";
    options.environment = preload_environment(WRITE_OFFSETS_LIBRARY,
                                              {"WRITE_OFFSETS_LOG=" + options.directory + "/log"});
    std::vector<std::string> arguments = c.options;
    for (const std::string &name : operands()) {
        arguments.push_back(name);
    }
    const run_result result = run_cfgfilter(arguments, options);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code(), 0);
    const std::string written = read_file(options.directory + "/out");
    EXPECT_EQ(written.size(), prefix.size() + expected.out.size());
    EXPECT_TRUE(written == prefix + expected.out) << "the file differs from the output to a pipe";

    long long at = offset;
    long long largest = 0;
    std::set<long long> flushed;
    for (const landed_write &write : read_write_log(options.directory + "/log")) {
        SCOPED_TRACE(testing::Message() << "the write from " << write.start << " to " << write.end);
        EXPECT_EQ(write.start, at) << "writes follow one another";
        const bool after_flush = write.start == offset || flushed.count(write.start) != 0;
        at = write.end;
        largest = std::max(largest, write.size());
        if (expected.flushes.count(write.end) != 0) {
            flushed.insert(write.end);
            continue;
        }
        EXPECT_EQ(write.end % FILE_BLOCK, 0) << "a write that is no flush ends off the blocks";
        if (!after_flush) {
            EXPECT_EQ(write.start % FILE_BLOCK, 0);
            EXPECT_GE(write.size(), FILE_BLOCK);
        }
    }
    EXPECT_EQ(flushed, expected.flushes) << "every flush writes all that is buffered";
    EXPECT_GE(largest, LARGE_WRITE - FILE_BLOCK) << "a large input goes out in large writes";
}

INSTANTIATE_TEST_SUITE_P(table, block_writes, testing::ValuesIn(block_cases), case_name());

// Into a pipe, runs far larger than a pipe holds, straight from a large read, leave in writes
// that a pipe holds.
TEST(pipe_writes, no_write_larger_than_the_pipe_holds)
{
    const std::string directory = make_test_directory();
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{}, {"-c"}, {"-c", "-s", "-F"}, {"-n", "h"}}) {
        SCOPED_TRACE(testing::Message() << "with " << options.size() << " options");
        const run_in_pipes run = run_into_pipes(options, directory, 0);
        ASSERT_FALSE(run.writes.empty());
        expect_pipe_writes(run.writes, run.out);
    }
}

// A record name longer than a pipe holds makes records that leave straight from where they lie
// where the buffer holds what a pipe does, as into a pipe that standard error shares; into one
// that it does not, the larger buffer that the writer thread may take holds them. Either way they
// leave in writes that the pipe holds.
TEST(pipe_writes, records_longer_than_a_pipe_holds_leave_in_writes_the_pipe_holds)
{
    const std::string name(STREAM_BUFFER_SIZE * 3 / 2, 'n');
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared with standard error" : "a pipe of its own");
        const std::string directory = make_test_directory();
        run_options options;
        options.directory = directory;
        options.input = "a b\nc\n";
        options.merge_stderr = shared;
        options.environment =
            preload_environment(WRITE_OFFSETS_LIBRARY, {"WRITE_OFFSETS_LOG=" + directory + "/log"});
        const run_result result = run_cfgfilter({"-n", name, "-"}, options);
        EXPECT_TRUE(result.out == model::record_of(name, "a,b") + model::record_of(name, "c"))
            << "the records differ";
        EXPECT_EQ(result.err, "");
        expect_pipe_writes(read_write_log(directory + "/log"), result.out);
    }
}

// "> log 2>&1": the diagnostics and the output share one file, and so one end of it.
struct shared_log_case : named_case {
    std::vector<std::string> options;
    bool rejected_lines_written; // -c leaves an empty line for each rejected one
};

// clang-format off
const shared_log_case shared_log_cases[] = {
    {"stripped", {"-c", "-s"}, true},
    {"plain", {"-s"}, false},
};
// clang-format on

const char *const DIAGNOSTIC = "cfgfilter: ";

// A diagnostic in the log: where it stood among the output bytes, and what it said.
struct placed_diagnostic {
    size_t at;
    std::string text;
};

// Takes the diagnostics out of the log, leaving the output.
std::vector<placed_diagnostic> take_diagnostics(std::string &log)
{
    std::vector<placed_diagnostic> diagnostics;
    size_t from = 0;
    while ((from = log.find(DIAGNOSTIC, from)) != std::string::npos) {
        const size_t end = log.find('\n', from);
        diagnostics.push_back({from, log.substr(from, end + 1 - from)});
        log.erase(from, end + 1 - from);
    }
    return diagnostics;
}

// Where the output of the line numbered `line` of `contents` starts within the output made of
// it, in which every line of the input is a line but for those rejected without -c.
size_t output_before_line(const std::string &output, const std::string &contents, size_t line,
                          bool rejected_lines_written)
{
    size_t lines_before = line - 1;
    if (!rejected_lines_written) {
        size_t at = 0;
        for (size_t i = 1; i < line; i++) {
            if (contents.compare(at, 7, "delete ") == 0 ||
                contents.compare(at, 7, "adjust\t") == 0) {
                lines_before--;
            }
            at = contents.find('\n', at) + 1;
        }
    }
    size_t at = 0;
    for (size_t i = 0; i < lines_before; i++) {
        at = output.find('\n', at) + 1;
    }
    return at;
}

class shared_log : public testing::TestWithParam<shared_log_case> {};

TEST_P(shared_log, diagnostics_keep_their_place_among_small_writes)
{
    const shared_log_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a", varied_lines(500000, 3, true)}, {"b", varied_lines(150000, 7, true)}};
    std::vector<std::string> arguments = c.options;
    std::vector<size_t> starts; // of each input's output within the whole
    std::vector<std::string> outputs;
    size_t total = 0;
    for (const auto &[name, contents] : files) {
        write_file(options.directory + "/" + name, contents);
        std::vector<std::string> alone = c.options;
        alone.push_back(name);
        outputs.push_back(run_cfgfilter(alone, options).out);
        starts.push_back(total);
        total += outputs.back().size();
        arguments.push_back(name);
        if (name == "a") {
            arguments.emplace_back("missing");
        }
    }
    options.out = stdout_kind::file_truncate;
    options.output_file = "log";
    options.merge_stderr = true;
    options.environment = preload_environment(
        WRITE_OFFSETS_LIBRARY, {"WRITE_OFFSETS_LOG=" + options.directory + "/writes"});
    const run_result result = run_cfgfilter(arguments, options);
    EXPECT_EQ(result.exit_code(), 1);

    std::string log = read_file(options.directory + "/log");
    const std::vector<placed_diagnostic> diagnostics = take_diagnostics(log);
    EXPECT_TRUE(log == outputs[0] + outputs[1]) << "the output differs from that into a pipe";
    ASSERT_GT(diagnostics.size(), size_t{20});
    size_t missing = 0;
    for (const placed_diagnostic &diagnostic : diagnostics) {
        SCOPED_TRACE(diagnostic.text);
        if (diagnostic.text == "cfgfilter: unable to open file: missing\n") {
            EXPECT_EQ(diagnostic.at, outputs[0].size()) << "after the input before it is flushed";
            missing++;
            continue;
        }
        const size_t name_at = diagnostic.text.find(" in file: ") + 10;
        const size_t input = diagnostic.text[name_at] == 'a' ? 0 : 1;
        const size_t line = std::stoul(diagnostic.text.substr(diagnostic.text.rfind(' ') + 1));
        const size_t made = starts[input] + output_before_line(outputs[input], files[input].second,
                                                               line, c.rejected_lines_written);
        EXPECT_LE(diagnostic.at, made) << "written before the output made ahead of it";
        EXPECT_GE(diagnostic.at + PIPE_WRITE, made) << "overtakes more than a pipe's worth";
        EXPECT_GE(diagnostic.at, starts[input]) << "overtakes the flush of the input before";
    }
    EXPECT_EQ(missing, size_t{1});
    for (const landed_write &write : read_write_log(options.directory + "/writes")) {
        EXPECT_LE(write.size(), PIPE_WRITE);
    }
}

INSTANTIATE_TEST_SUITE_P(table, shared_log, testing::ValuesIn(shared_log_cases), case_name());

} // namespace
