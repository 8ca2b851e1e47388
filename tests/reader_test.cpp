// The reader of each input, through the built program: the line limit, standard input named
// twice, inputs that cannot be opened or read, read errors injected at an exact byte, a
// closed standard input, a file larger than 32 bits of offset, and input that arrives slowly
// or in short and interrupted reads.

#include "cli_case.h"
#include "line_limit.h"
#include "pipeline/reader.h"
#include "run_program.h"
#include "sample_lines.h"
#include "tests/model.h"
#include "transforms/text_format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string max_line = line_of(MAX_LINE_LENGTH, 'x');
const std::string long_line = line_of(MAX_LINE_LENGTH + 1, 'x');
// A last line without a newline, at the limit and one byte over it.
const std::string max_last_line(MAX_LINE_LENGTH, 'x');
const std::string long_last_line(MAX_LINE_LENGTH + 1, 'x');

// clang-format off
const cli_case reader_cases[] = {
    // Standard input.
    {"stdin_twice_reads_on", {"-f", "-p", "-", "-"}, {}, "a\nb\n", "file {[stdin]}\na\nb\nprivate {}\nfile {[stdin]}\nprivate {}\n", "", 0},
    {"stdin_after_overlong_line_reads_on", {"-", "-"}, {}, std::string(MAX_LINE_LENGTH + 1, 'x') + "xxx\nnext\n", "xxx\nnext\n", over_long_report(STDIN_NAME, 1), 1},

    // The line limit: MAX_LINE_LENGTH bytes with the newline.
    {"line_at_limit", {"f"}, {{"f", max_line + "y\n"}}, "", max_line + "y\n", "", 0},
    {"line_over_limit", {"f"}, {{"f", "a\n" + long_line + "after\n"}}, "", "a\n", over_long_report("f", 2), 1},
    {"last_line_at_limit_without_newline", {"f"}, {{"f", max_last_line}}, "", max_last_line, "", 0},
    {"last_line_over_limit_without_newline", {"f"}, {{"f", long_last_line}}, "", "", over_long_report("f", 1), 1},
    {"next_operand_after_overlong_line", {"-c", "f", "g"}, {{"f", long_line}, {"g", "g # c\n"}}, "", "g#\n", over_long_report("f", 1), 1},
    {"record_at_limit", {"-n", "h", "f"}, {{"f", max_line + "y\n"}}, "", model::record_of("h", max_line.substr(0, MAX_LINE_LENGTH - 1)) + "h {y}\n", "", 0},
    {"record_over_limit", {"-n", "h", "f"}, {{"f", "a\n" + long_line + "after\n"}}, "", "h {a}\n", over_long_report("f", 2), 1},
    {"last_record_at_limit_without_newline", {"-n", "h", "f"}, {{"f", max_last_line}}, "", model::record_of("h", max_last_line), "", 0},
    {"last_record_over_limit_without_newline", {"-n", "h", "f"}, {{"f", "a\n" + long_last_line}}, "", "h {a}\n", over_long_report("f", 2), 1},

    // Inputs that cannot be opened or read.
    {"unopenable", {"missing", "ok"}, {{"ok", "k\n"}}, "", "k\n", "cfgfilter: unable to open file: missing\n", 1},
    {"directory", {"-f", "-p", "@"}, {}, "", "file {@}\nprivate {}\n", "cfgfilter: error in reading file: @ line: 0\n", 1},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(reader, cli, testing::ValuesIn(reader_cases), case_name());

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

// Runs the program on the same contents as the file "f" and as standard input, with the
// environment of a read shim.
run_result run_on_file_and_stdin(const std::vector<std::string> &arguments,
                                 const std::string &contents,
                                 const std::vector<std::string> &environment)
{
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", contents);
    options.input = contents;
    options.environment = environment;
    return run_cfgfilter(arguments, options);
}

class read_fault : public testing::TestWithParam<read_fault_case> {};

TEST_P(read_fault, reports_line_and_keeps_earlier_lines)
{
    const read_fault_case &c = GetParam();
    const run_result result =
        run_on_file_and_stdin(c.arguments, c.contents, failing_read_environment(c.fail_after));
    EXPECT_EQ(escaped(result.out), escaped(c.out));
    EXPECT_EQ(escaped(result.err), escaped(c.err));
    EXPECT_EQ(result.exit_code(), 1);
}

INSTANTIATE_TEST_SUITE_P(table, read_fault, testing::ValuesIn(read_fault_cases), case_name());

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
    EXPECT_EQ(result.err, over_long_report("sparse", 3));
    EXPECT_EQ(result.exit_code(), 1);
    (void)unlink(path.c_str());
}

// Inputs that arrive slowly: a FIFO whose writer sends its text in pieces with pauses between
// them, so that the program's reads come back short and lines arrive in parts.
struct slow_case : named_case {
    std::vector<std::string> arguments; // "fifo" names the FIFO
    std::vector<std::string> pieces;    // written one at a time, with a pause after each
    std::string out;
    std::string err;
    int status;
};

// More than a pipe holds and more than the program reads at once.
const std::string many_lines = numbered_lines(INPUT_BUFFER_SIZE + STREAM_READ_SIZE);
// The first half of a line at the limit.
const std::string long_half(MAX_LINE_LENGTH / 2, 'x');

// clang-format off
const slow_case slow_cases[] = {
    {"whole_lines", {"fifo"}, {"a\n", "b\n", "c\n"}, "a\nb\nc\n", "", 0},
    {"lines_split_across_writes", {"-c", "fifo"}, {"al", "pha # c", "\nbe", "ta\ngam", "ma"}, "alpha#\nbeta\ngamma\n", "", 0},
    {"records_from_pieces", {"-n", "h", "fifo"}, {"x ", "y\n\n", "z", "\n"}, "h {x,y}\nh {z}\n", "", 0},
    {"more_than_a_buffer_at_once", {"-c", "fifo"}, {"a", "\n" + many_lines, "tail\n"}, "a\n" + many_lines + "tail\n", "", 0},
    // The over-long line is found only once its second half has arrived.
    {"over_long_line_in_two_writes", {"fifo"}, {"a\n", long_half, line_of(MAX_LINE_LENGTH + 1 - long_half.size(), 'x'), "after\n"}, "a\n", over_long_report("fifo", 2), 1},
    {"line_at_limit_in_two_writes", {"fifo"}, {long_half, line_of(MAX_LINE_LENGTH - long_half.size(), 'x') + "z\n"}, max_line + "z\n", "", 0},
    {"next_operand_after_fifo", {"-f", "fifo", "g"}, {"a", "\n"}, "file {fifo}\na\nfile {g}\ng\n", "", 0},
};
// clang-format on

// Opening a FIFO for writing waits for its reader, the program, to open it too.
void write_slowly(const std::string &path, const std::vector<std::string> &pieces)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::string &piece : pieces) {
        size_t written = 0;
        while (written < piece.size()) {
            const ssize_t n = write(fd, piece.data() + written, piece.size() - written);
            if (n < 0) {
                break; // the program stopped reading: its output shows what it got
            }
            written += static_cast<size_t>(n);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    close(fd);
}

class slow_input : public testing::TestWithParam<slow_case> {};

TEST_P(slow_input, reads_everything)
{
    const slow_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/g", "g\n");
    const std::string fifo = options.directory + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    (void)signal(SIGPIPE, SIG_IGN); // the program may stop reading before the writer is done
    std::thread writer(write_slowly, fifo, c.pieces);
    const run_result result = run_cfgfilter(c.arguments, options);
    // A writer still waiting for a reader, had the program never opened the FIFO, is let go.
    close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    writer.join();
    EXPECT_EQ(escaped(result.out), escaped(c.out));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, slow_input, testing::ValuesIn(slow_cases), case_name());

// Reads made short or interrupted at will, on a named file and on standard input alike.
struct short_read_case : named_case {
    std::vector<std::string> settings; // for the read shim
    std::vector<std::string> arguments;
    std::string contents; // of the file "f", and of standard input
    std::string out;
    std::string err;
    int status;
};

const std::string over_long_input = "a\n" + long_last_line + "\nb\n";

// clang-format off
const short_read_case short_read_cases[] = {
    {"one_byte_reads", {"FAIL_READ_CHUNK=1"}, {"-c", "f", "-"}, "a b # c\nd", "a b#\nd\na b#\nd\n", "", 0},
    {"one_byte_reads_over_long", {"FAIL_READ_CHUNK=1"}, {"f"}, over_long_input, "a\n", over_long_report("f", 2), 1},
    // Standard input named again goes on just past the first MAX_LINE_LENGTH + 1 bytes of the
    // over-long line.
    {"short_reads_stdin_twice", {"FAIL_READ_CHUNK=7"}, {"-", "-"}, over_long_input, "a\n\nb\n", over_long_report(STDIN_NAME, 2), 1},
    {"interrupted_reads", {"FAIL_READ_INTERRUPT=1"}, {"-n", "h", "f", "-"}, "a b\nc\n", "h {a,b}\nh {c}\nh {a,b}\nh {c}\n", "", 0},
    {"interrupted_short_reads", {"FAIL_READ_INTERRUPT=1", "FAIL_READ_CHUNK=1000"}, {"-c", "f"}, many_lines, many_lines, "", 0},
};
// clang-format on

class short_read : public testing::TestWithParam<short_read_case> {};

TEST_P(short_read, reads_everything)
{
    const short_read_case &c = GetParam();
    std::vector<std::string> settings = c.settings;
    settings.emplace_back("FAIL_READ_PROGRAM=cfgfilter");
    const run_result result = run_on_file_and_stdin(
        c.arguments, c.contents, preload_environment(FAIL_READ_LIBRARY, settings));
    EXPECT_EQ(escaped(result.out), escaped(c.out));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, short_read, testing::ValuesIn(short_read_cases), case_name());

} // namespace
