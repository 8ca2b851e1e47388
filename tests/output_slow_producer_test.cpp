// A producer that writes a line now and then, as "tail -f log | cfgfilter | consumer" has it:
// what the program makes of each line reaches the consumer, a pipe, while the producer pauses,
// rather than when a buffer has filled or the input ends. The input is standard input, a pipe,
// or a FIFO named as an operand; in some cases, a large input or a large first write before the
// pauses starts the writer thread, which must then have written everything before the program
// waits.

#include "case_table.h"
#include "pipeline/output.h"
#include "pipeline/writer.h"
#include "run_program.h"
#include "sample_lines.h"
#include "start_program.h"
#include "write_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// How long the producer pauses after each line, and how soon its output must have come.
constexpr auto PAUSE = std::chrono::milliseconds(1000);
constexpr int PROMPT_MILLISECONDS = 500;

// The program may take long to start under a wrapper: the first output it writes may take that
// long, and only later ones are held to PROMPT_MILLISECONDS.
constexpr int START_MILLISECONDS = RUN_TIME_LIMIT_SECONDS * 1000 / 4;

struct producer_case : named_case {
    std::vector<std::string> arguments; // "-" or "fifo" among them
    std::string before_input;           // written before the producer writes anything
    std::vector<std::pair<std::string, std::string>> lines; // a line, and the output it makes
    std::string after_input;                                // written once the input has ended
    bool starts_writer = false;                             // in a build that has the writer thread
};

// A few times what the buffer into a pipe holds, whether from a file or in one write of the
// producer, which the pipe to the program is grown to take whole, so that the program reads it
// in full reads, with no pause between them.
const std::string large = numbered_lines(3 * PIPE_OUTPUT_BUFFER_SIZE);
constexpr int PRODUCER_PIPE_SIZE = 1024 * 1024;

// clang-format off
const producer_case producer_cases[] = {
    {"plain_from_stdin", {"-"}, "", {{"alpha  beta\n", "alpha  beta\n"}, {"# note\n", "# note\n"}, {"gamma\n", "gamma\n"}}, ""},
    {"plain_from_fifo", {"fifo"}, "", {{"alpha  beta\n", "alpha  beta\n"}, {"# note\n", "# note\n"}, {"gamma\n", "gamma\n"}}, ""},
    {"stripped_from_stdin", {"-c", "-"}, "", {{"alpha # note\n", "alpha#\n"}, {"beta \n", "beta\n"}, {"# only\n", "\n"}}, ""},
    {"stripped_from_fifo", {"-c", "fifo"}, "", {{"alpha # note\n", "alpha#\n"}, {"beta \n", "beta\n"}, {"# only\n", "\n"}}, ""},
    {"records_from_stdin", {"-n", "h", "-"}, "", {{"a b, c\n", "h {a,b,c}\n"}, {"(d e) # x\n", "h {(de)#}\n"}, {"f\n", "h {f}\n"}}, ""},
    {"records_from_fifo", {"-n", "h", "fifo"}, "", {{"a b, c\n", "h {a,b,c}\n"}, {"(d e) # x\n", "h {(de)#}\n"}, {"f\n", "h {f}\n"}}, ""},
    // The header of an input leaves before the program waits for the input's first line.
    {"header_before_the_first_line", {"-f", "-n", "h", "-"}, "file {[stdin]}\n", {{"a b\n", "h {a,b}\n"}, {"c\n", "h {c}\n"}}, ""},
    {"header_of_a_fifo_after_a_file", {"-f", "-p", "-c", "g", "fifo"}, "file {g}\ng\nprivate {}\nfile {fifo}\n", {{"a # b\n", "a#\n"}, {"c\n", "c\n"}}, "private {}\n"},
    {"stripped_after_a_large_file", {"-c", "large", "-"}, large, {{"alpha # note\n", "alpha#\n"}, {"beta \n", "beta\n"}}, "", true},
    {"records_after_a_large_first_write", {"-n", "h", "-"}, "", {{large, records_made_of(large, "h")}, {"a b\n", "h {a,b}\n"}, {"c\n", "h {c}\n"}}, "", true},
};
// clang-format on

bool reads_fifo(const producer_case &c)
{
    for (const std::string &argument : c.arguments) {
        if (argument == "fifo") {
            return true;
        }
    }
    return false;
}

// Opens the FIFO for writing once the program has opened it for reading, or gives up.
int open_fifo_for_writing(const std::string &path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            (void)fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// The output shown whole on a failure only when it is short.
constexpr size_t SHOWN_MOST = 200;

void expect_output(const std::string &received, const std::string &expected, const char *when)
{
    if (expected.size() <= SHOWN_MOST) {
        EXPECT_EQ(escaped(received), escaped(expected)) << when;
        return;
    }
    EXPECT_EQ(received.size(), expected.size()) << when;
    EXPECT_TRUE(received == expected) << "the output differs " << when;
}

class slow_producer : public testing::TestWithParam<producer_case> {};

TEST_P(slow_producer, each_line_reaches_the_consumer_while_the_producer_pauses)
{
    const producer_case &c = GetParam();
    const std::string directory = make_test_directory();
    write_file(directory + "/g", "g\n");
    write_file(directory + "/large", large);
    int in[2];
    int out[2];
    int err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    ASSERT_GE(fcntl(in[1], F_SETPIPE_SZ, PRODUCER_PIPE_SIZE), PRODUCER_PIPE_SIZE)
        << "the pipe to the program cannot be grown";
    ASSERT_LE(large.size(), size_t{PRODUCER_PIPE_SIZE}) << "the pipe cannot take the large write";
    const bool fifo = reads_fifo(c);
    ASSERT_TRUE(!fifo || mkfifo((directory + "/fifo").c_str(), 0600) == 0);
    const std::string log = directory + "/log";
    const pid_t child =
        start_program(c.arguments, {in[0], out[1], err[1]}, directory,
                      preload_environment(WRITE_OFFSETS_LIBRARY, {"WRITE_OFFSETS_LOG=" + log}));
    ASSERT_GT(child, 0);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    int producer = in[1];
    if (fifo) {
        close(in[1]);
        producer = open_fifo_for_writing(directory + "/fifo");
    }
    EXPECT_GE(producer, 0) << "the program did not open the FIFO";

    std::string received;
    std::string expected = c.before_input;
    EXPECT_TRUE(read_until(out[0], received, expected.size(), START_MILLISECONDS));
    expect_output(received, expected, "before any input");
    bool started = !expected.empty();
    for (const auto &[line, output] : c.lines) {
        const auto written_at = std::chrono::steady_clock::now();
        EXPECT_EQ(write(producer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        expected += output;
        EXPECT_TRUE(read_until(out[0], received, expected.size(),
                               started ? PROMPT_MILLISECONDS : START_MILLISECONDS))
            << "the output of " << escaped(line.substr(0, SHOWN_MOST)) << " did not come in time";
        expect_output(received, expected, "after a line");
        started = true;
        std::this_thread::sleep_until(written_at + PAUSE);
    }
    close(producer);
    expected += c.after_input;
    std::string diagnostics;
    EXPECT_EQ(finish_program(child, out[0], err[0], received, diagnostics), 0) << "wait status";
    expect_output(received, expected, "at the end");
    EXPECT_EQ(diagnostics, "");
    EXPECT_EQ(made_by_another_thread(read_write_log(log)), c.starts_writer && WRITER_THREAD_BUILT);
}

INSTANTIATE_TEST_SUITE_P(table, slow_producer, testing::ValuesIn(producer_cases), case_name());

} // namespace
