// Standard output on a terminal: every line must leave as soon as it is made, while standard
// input is still open, and the lines must be the same as into a pipe. Each case of the first
// table feeds the program one line at a time through a pipe and waits for that line's output on
// a pseudo-terminal before it sends the next; the second table's cases share the terminal with
// standard error.

#include "case_table.h"
#include "line_limit.h"
#include "run_program.h"
#include "start_program.h"
#include "tests/model.h"
#include "transforms/text_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct terminal_case : named_case {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> lines; // input line, output it makes
};

// The program with standard input from a pipe, standard output on a raw pseudo-terminal, so
// that the bytes arrive as written, and standard error into a pipe.
struct terminal_run {
    int master = -1;
    int input = -1;
    int err = -1;
    pid_t child = -1;
};

// A raw pseudo-terminal, both its ends close-on-exec; its slave end, or -1 when there is none.
int open_raw_terminal(int &master)
{
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << strerror(errno);
        return -1;
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings = {};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
    return slave;
}

terminal_run start_on_terminal(const std::vector<std::string> &arguments)
{
    terminal_run run;
    const int slave = open_raw_terminal(run.master);
    int in[2];
    int err[2];
    if (slave < 0 || pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no terminal or pipe: " << strerror(errno);
        return run;
    }
    run.child = start_program(arguments, {in[0], slave, err[1]}, ".", {});
    close(in[0]);
    close(slave);
    close(err[1]);
    run.input = in[1];
    run.err = err[0];
    return run;
}

// How long each line may take to come out: far longer than it takes, and short enough that a
// program that holds its lines back fails soon.
constexpr int LINE_MILLISECONDS = 10000;

class terminal_output : public testing::TestWithParam<terminal_case> {};

TEST_P(terminal_output, leaves_line_by_line)
{
    const terminal_case &test = GetParam();
    terminal_run run = start_on_terminal(test.arguments);
    ASSERT_GT(run.child, 0);
    for (const auto &[line, output] : test.lines) {
        ASSERT_EQ(write(run.input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        std::string received;
        (void)read_until(run.master, received, output.size(), LINE_MILLISECONDS);
        EXPECT_EQ(received, output) << "after the line: " << line;
    }
    close(run.input);
    std::string rest;
    std::string diagnostics;
    const int status = finish_program(run.child, run.master, run.err, rest, diagnostics);
    EXPECT_EQ(rest, "") << "after the last line";
    EXPECT_EQ(diagnostics, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

const terminal_case terminal_cases[] = {
    {"plain", {"-"}, {{"alpha  beta\n", "alpha  beta\n"}, {"# note\n", "# note\n"}}},
    {"comments_stripped",
     {"-c", "-"},
     {{"alpha # note\n", "alpha#\n"}, {"beta \n", "beta\n"}, {"gamma\n", "gamma\n"}}},
    {"records",
     {"-n", "hosts", "-"},
     {{"a b, c\n", "hosts {a,b,c}\n"}, {"(d e) # x\n", "hosts {(de)#}\n"}, {"f\n", "hosts {f}\n"}}},
};

INSTANTIATE_TEST_SUITE_P(table, terminal_output, testing::ValuesIn(terminal_cases), case_name{});

// With standard output and standard error on one terminal, the lines and the diagnostics come
// in the order they are made, as a line at a time makes them: a diagnostic after the lines
// before it, and before the line it reports on, if that is written. The input is a whole file,
// which the program has read and made lines of before it comes to the diagnostic.
struct ordered_case : named_case {
    std::vector<std::string> arguments;
    std::string input; // the file "f"
    std::string output;
};

class diagnostic_order : public testing::TestWithParam<ordered_case> {};

TEST_P(diagnostic_order, as_a_line_at_a_time)
{
    const ordered_case &test = GetParam();
    const std::string directory = make_test_directory();
    write_file(directory + "/f", test.input);
    int master = -1;
    const int terminal = open_raw_terminal(master);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_GE(nothing, 0);
    const pid_t child = start_program(test.arguments, {nothing, terminal, terminal}, directory, {});
    close(terminal);
    ASSERT_GT(child, 0);
    // Standard error shares the terminal: in place of a pipe of its own, /dev/null, which ends
    // at once, is read for it.
    std::string output;
    std::string none;
    const int status = finish_program(child, master, nothing, output, none);
    EXPECT_EQ(escaped(output), escaped(test.output));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
}

// A rejected directive of `keyword` on line `number` of "f".
std::string rejected(std::string_view keyword, uint64_t number)
{
    return model::line_diagnostic(model::directive_report(keyword), "f", number);
}

const ordered_case ordered_cases[] = {
    {"rejected_directive", {"-s", "f"}, "a\nb\ndelete {x}\n", "a\nb\n" + rejected("delete", 3)},
    {"rejected_directive_comments_stripped",
     {"-c", "-s", "f"},
     "a # 1\nb\nadjust {x}\n",
     "a#\nb\n" + rejected("adjust", 3) + "\n"},
    {"rejected_last_line_comments_stripped",
     {"-c", "-s", "f"},
     "a\nadjust {x}",
     "a\n" + rejected("adjust", 2) + "\n"},
    {"over_long_line",
     {"f"},
     "a\nb\n" + line_of(MAX_LINE_LENGTH + 1, 'x'),
     "a\nb\n" + over_long_report("f", 3)},
};

INSTANTIATE_TEST_SUITE_P(table, diagnostic_order, testing::ValuesIn(ordered_cases), case_name{});

} // namespace
