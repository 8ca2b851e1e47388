// Inputs that arrive slowly: a FIFO whose writer sends its text in pieces with pauses between
// them, so that the program's reads come back short and lines arrive in parts; and reads made
// short or interrupted by a preloaded read(2).

#include "case_table.h"
#include "run_program.h"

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

struct slow_case : named_case {
    std::vector<std::string> arguments; // "fifo" names the FIFO
    std::vector<std::string> pieces;    // written one at a time, with a pause after each
    std::string out;
    std::string err;
    int status;
};

// More than a pipe holds and more than the program reads at once.
const std::string many_lines = [] {
    std::string lines;
    for (int i = 0; lines.size() < 300000; i++) {
        lines += "line " + std::to_string(i) + "\n";
    }
    return lines;
}();
const std::string long_half = std::string(2050, 'x');

// clang-format off
const slow_case slow_cases[] = {
    {"whole_lines", {"fifo"}, {"a\n", "b\n", "c\n"}, "a\nb\nc\n", "", 0},
    {"lines_split_across_writes", {"-c", "fifo"}, {"al", "pha # c", "\nbe", "ta\ngam", "ma"}, "alpha#\nbeta\ngamma\n", "", 0},
    {"records_from_pieces", {"-n", "h", "fifo"}, {"x ", "y\n\n", "z", "\n"}, "h {x,y}\nh {z}\n", "", 0},
    {"more_than_a_buffer_at_once", {"-c", "fifo"}, {"a", "\n" + many_lines, "tail\n"}, "a\n" + many_lines + "tail\n", "", 0},
    // The over-long line is found only once its second half has arrived.
    {"over_long_line_in_two_writes", {"fifo"}, {"a\n", long_half, long_half + "\n", "after\n"}, "a\n", "cfgfilter: file: fifo line: 2 longer than 4096 chars\n", 1},
    {"line_at_limit_in_two_writes", {"fifo"}, {long_half, std::string(4095 - 2050, 'x') + "\nz\n"}, std::string(4095, 'x') + "\nz\n", "", 0},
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

const std::string over_long_input = "a\n" + std::string(4097, 'x') + "\nb\n";

// clang-format off
const short_read_case short_read_cases[] = {
    {"one_byte_reads", {"FAIL_READ_CHUNK=1"}, {"-c", "f", "-"}, "a b # c\nd", "a b#\nd\na b#\nd\n", "", 0},
    {"one_byte_reads_over_long", {"FAIL_READ_CHUNK=1"}, {"f"}, over_long_input, "a\n", "cfgfilter: file: f line: 2 longer than 4096 chars\n", 1},
    // Standard input named again goes on just past the first 4097 bytes of the over-long line.
    {"short_reads_stdin_twice", {"FAIL_READ_CHUNK=7"}, {"-", "-"}, over_long_input, "a\n\nb\n", "cfgfilter: file: [stdin] line: 2 longer than 4096 chars\n", 1},
    {"interrupted_reads", {"FAIL_READ_INTERRUPT=1"}, {"-n", "h", "f", "-"}, "a b\nc\n", "h {a,b}\nh {c}\nh {a,b}\nh {c}\n", "", 0},
    {"interrupted_short_reads", {"FAIL_READ_INTERRUPT=1", "FAIL_READ_CHUNK=1000"}, {"-c", "f"}, many_lines, many_lines, "", 0},
};
// clang-format on

class short_read : public testing::TestWithParam<short_read_case> {};

TEST_P(short_read, reads_everything)
{
    const short_read_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", c.contents);
    options.input = c.contents;
    std::vector<std::string> settings = c.settings;
    settings.emplace_back("FAIL_READ_PROGRAM=cfgfilter");
    options.environment = preload_environment(FAIL_READ_LIBRARY, settings);
    const run_result result = run_cfgfilter(c.arguments, options);
    EXPECT_EQ(escaped(result.out), escaped(c.out));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, short_read, testing::ValuesIn(short_read_cases), case_name());

} // namespace
