// Standard output into a regular file, through the built program: every write but the last
// before a flush ends on a whole 64 KiB block of the file, wherever the file stood at the start,
// and the file holds exactly the output, as a pipe would have it; and an input that is the
// output file, which is not read where it could read back what the run writes.

#include "cli_case.h"
#include "pipeline/output.h"
#include "pipeline/reader.h"
#include "pipeline/writer.h"
#include "run_program.h"
#include "sample_lines.h"
#include "write_log.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr auto BLOCK = static_cast<long long>(FILE_BLOCK_SIZE);

struct block_case : named_case {
    std::vector<std::string> options;
    stdout_kind sink;
    std::string prefix; // what the output file held before the run
};

// clang-format off
const block_case block_cases[] = {
    {"plain_appended", {}, stdout_kind::file_append, std::string(1000, 'p')},
    {"plain_from_the_start", {}, stdout_kind::file_truncate, ""},
    {"stripped_appended", {"-c"}, stdout_kind::file_append, std::string(5000, 'p')},
    {"screened_appended", {"-c", "-s", "-F"}, stdout_kind::file_append, "p\n"},
    {"records_appended", {"-n", "h"}, stdout_kind::file_append, std::string(4095, 'p')},
    {"records_from_the_start", {"-n", "h"}, stdout_kind::file_truncate, ""},
};
// clang-format on

class file_blocks : public testing::TestWithParam<block_case> {};

TEST_P(file_blocks, writes_end_on_blocks_but_at_flushes)
{
    const block_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"large", varied_lines(300000, 3)},
        {"small", "a b # c\n"},
        {"other", varied_lines(200000, 5)}};
    // Standard output is flushed after each input: where the file stands then, as each input's
    // output through a pipe says.
    std::string expected = c.prefix;
    std::set<long long> flushes;
    std::vector<std::string> arguments = c.options;
    for (const auto &[name, contents] : inputs) {
        write_file(options.directory + "/" + name, contents);
        std::vector<std::string> alone = c.options;
        alone.push_back(name);
        expected += run_cfgfilter(alone, options).out;
        flushes.insert(static_cast<long long>(expected.size()));
        arguments.push_back(name);
    }
    write_file(options.directory + "/out", c.prefix);
    options.out = c.sink;
    options.output_file = "out";
    options.environment = preload_environment(WRITE_OFFSETS_LIBRARY,
                                              {"WRITE_OFFSETS_LOG=" + options.directory + "/log"});
    const run_result result = run_cfgfilter(arguments, options);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code(), 0);
    const std::string written = read_file(options.directory + "/out");
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the output file differs";

    auto at = static_cast<long long>(c.prefix.size());
    std::set<long long> flushed;
    for (const landed_write &write : read_write_log(options.directory + "/log")) {
        EXPECT_EQ(write.start, at) << "writes follow one another";
        at = write.end;
        if (flushes.count(write.end) != 0) {
            flushed.insert(write.end);
        } else {
            EXPECT_EQ(write.end % BLOCK, 0) << "a write that is not a flush ends at " << write.end;
        }
    }
    EXPECT_EQ(flushed, flushes) << "every flush writes all that is buffered";
}

INSTANTIATE_TEST_SUITE_P(table, file_blocks, testing::ValuesIn(block_cases), case_name());

// Larger than a read, so that what is written before the input has been read could be read
// back.
const std::string big = numbered_lines(FILE_READ_SIZE + STREAM_READ_SIZE);
const std::string refused_big = "cfgfilter: input file is output file: big\n";

// Standard output into a file of the working directory, opened as the shell opens it, maybe
// standard input from one too; `out` is what the file holds after the run.
struct output_file_case : named_case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> files;
    std::string out;
    std::string err;
    int status;
    stdout_kind sink;
    std::string output_file;
    std::string input_file; // when not empty, standard input
    stdin_kind in = stdin_kind::file;
};

// An input that is the output file is not read when it holds bytes at or after where it would
// be read from, or when the output appends to it: it could read back what is written.
// clang-format off
const output_file_case output_file_cases[] = {
    {"self_append_refused", {"big"}, {{"big", big}}, big, refused_big, 1, stdout_kind::file_append, "big", ""},
    {"self_append_records_as_unopenable", {"-f", "-p", "big", "a"}, {{"big", big}, {"a", "A\n"}}, big + "file {big}\nprivate {}\nfile {a}\nA\nprivate {}\n", refused_big, 1, stdout_kind::file_append, "big", ""},
    {"self_append_records", {"-n", "h", "big"}, {{"big", big}}, big, refused_big, 1, stdout_kind::file_append, "big", ""},
    {"self_append_from_stdin", {"-c", "-"}, {{"big", big}}, big, "cfgfilter: input file is output file: [stdin]\n", 1, stdout_kind::file_append, "big", "big"},
    {"read_write_before_the_end", {"a", "big"}, {{"big", big}, {"a", "A\n"}}, "A\n" + big.substr(2), refused_big, 1, stdout_kind::file_read_write, "big", ""},
    {"truncated_output_reads_as_empty", {"big"}, {{"big", big}}, "", "", 0, stdout_kind::file_truncate, "big", ""},
    {"emptied_output_with_records", {"-f", "-p", "big"}, {{"big", big}}, "file {big}\nprivate {}\n", "", 0, stdout_kind::file_truncate, "big", ""},
    {"later_operand_is_the_emptied_output", {"g", "f"}, {{"g", big}, {"f", "old\n"}}, big, "cfgfilter: input file is output file: f\n", 1, stdout_kind::file_truncate, "f", ""},
    {"stdin_is_the_emptied_output", {"g", "-"}, {{"g", big}, {"h", "old\n"}}, big, "cfgfilter: input file is output file: [stdin]\n", 1, stdout_kind::file_truncate, "h", "h"},
    {"read_write_at_the_end", {"big"}, {{"big", big}}, big, refused_big, 1, stdout_kind::file_read_write_at_end, "big", ""},
    {"self_append_to_an_empty_file", {"-f", "e"}, {{"e", ""}}, "file {e}\n", "cfgfilter: input file is output file: e\n", 1, stdout_kind::file_append, "e", ""},
    // Standard input read to its end has nothing left to read back.
    {"stdin_at_its_end_is_read", {"-f", "-"}, {{"big", big}}, big + "file {[stdin]}\n", "", 0, stdout_kind::file_read_write_at_end, "big", "big", stdin_kind::file_at_end},
    {"append_to_another_file", {"-p", "big", "a"}, {{"big", big}, {"a", "A\n"}, {"log", "old\n"}}, "old\n" + big + "private {}\nA\nprivate {}\n", "", 0, stdout_kind::file_append, "log", ""},
};
// clang-format on

class output_file : public testing::TestWithParam<output_file_case> {};

TEST_P(output_file, case)
{
    const output_file_case &c = GetParam();
    const std::string directory = directory_with(c.files);
    run_options options;
    options.directory = directory;
    options.out = c.sink;
    options.output_file = c.output_file;
    if (!c.input_file.empty()) {
        options.in = c.in;
        options.input_file = c.input_file;
    }
    const run_result result = run_cfgfilter(c.arguments, options);
    EXPECT_EQ(result.out, "");
    // Large: compared whole, without a listing of the differences.
    const std::string written = read_file(directory + "/" + c.output_file);
    EXPECT_EQ(written.size(), c.out.size());
    EXPECT_TRUE(written == c.out) << "the output file differs";
    EXPECT_EQ(escaped(result.err), escaped(c.err));
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, output_file, testing::ValuesIn(output_file_cases), case_name());

// Lines of a configuration file whose comments -c strips, and what it makes of them: at least
// `bytes` of it.
struct stripped_file {
    std::string text;
    std::string stripped;
};

stripped_file commented_hosts(const std::string &prefix, size_t bytes)
{
    stripped_file file;
    for (int i = 0; file.stripped.size() < bytes; i++) {
        const std::string host = prefix + std::to_string(i) + " alpha beta gamma";
        file.text += host + "   # note\n";
        file.stripped += host + "#\n";
    }
    return file;
}

struct glob_case : named_case {
    size_t bytes; // of the output of each input
    bool slow_writes;
};

// clang-format off
const glob_case glob_cases[] = {
    // Within what the buffer into a file holds: each input's output leaves at its flush.
    {"inputs_within_a_file_buffer", FILE_WRITE_SIZE / 2, false},
    // Each input fills a buffer and more, which starts the writer thread; its writes are slowed
    // down, so that it still holds the input's last buffer when the next input comes to be
    // checked, if nothing waits for it.
    {"inputs_that_start_the_writer", FILE_WRITE_SIZE * 3 / 2, true},
};
// clang-format on

class shell_redirection : public testing::TestWithParam<glob_case> {};

// Run a second time, "cfgfilter -c *.conf > all.conf" finds its own output among its inputs,
// emptied by the shell and then written into with the inputs before it. The limit on the size
// of a file turns reading it back, which would fill the disk, into a quick failure.
TEST_P(shell_redirection, glob_rerun_into_its_own_output)
{
    const glob_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    const std::string log = options.directory + "/writes";
    if (c.slow_writes) {
        options.environment =
            preload_environment({FAULTY_STDOUT_LIBRARY, WRITE_OFFSETS_LIBRARY},
                                {"STDOUT_WRITE_DELAY_MS=20", "WRITE_OFFSETS_LOG=" + log});
    }
    options.environment.emplace_back("LC_ALL=C"); // all.conf sorts between a.conf and b.conf
    std::string expected;
    for (const std::string name : {"a", "b", "c"}) {
        const stripped_file file = commented_hosts(name, c.bytes);
        write_file(options.directory + "/" + name + ".conf", file.text);
        expected += file.stripped;
    }
    const std::string script =
        "ulimit -f 16384 && export LD_PRELOAD=\"$CFGFILTER_TEST_PRELOAD\" && "
        "exec $CFGFILTER_TEST_WRAPPER cfgfilter -c *.conf > all.conf";
    const std::string output = options.directory + "/all.conf";

    const run_result first = run_shell_script(script, options);
    EXPECT_EQ(escaped(first.err), "");
    ASSERT_EQ(first.exit_code(), 0);
    const std::string after_first = read_file(output);
    ASSERT_TRUE(after_first == expected) << "the first run wrote " << after_first.size()
                                         << " bytes, not the " << expected.size() << " expected";

    const run_result second = run_shell_script(script, options);
    EXPECT_EQ(escaped(second.err), escaped("cfgfilter: input file is output file: all.conf\n"));
    EXPECT_EQ(second.exit_code(), 1);
    const std::string after_second = read_file(output);
    EXPECT_EQ(after_second.size(), after_first.size());
    EXPECT_TRUE(after_second == after_first) << "the second run wrote another output";
    if (c.slow_writes) {
        EXPECT_EQ(made_by_another_thread(read_write_log(log)), WRITER_THREAD_BUILT);
    }
}

INSTANTIATE_TEST_SUITE_P(table, shell_redirection, testing::ValuesIn(glob_cases), case_name());

} // namespace
