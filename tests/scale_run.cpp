// Pushes more than 4 GiB through one run of the program, from a generator into a pipe and from
// the program into a checker, with nothing written to disk. The checker compares every output
// byte with what it must be and counts bytes and lines in 64 bits; the program's peak resident
// size is reported and must stay far below what it has read.
//
// usage: scale_run PROGRAM CASE     (CASE is one of the names in scale_cases)
//
// The program runs under the wrapper command of CFGFILTER_TEST_WRAPPER when one is set.

#include "exec_program.h"
#include "line_limit.h"
#include "transforms/text_format.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t GIB = uint64_t{1} << 30;
constexpr size_t CHUNK = size_t{1} << 20;
constexpr long PEAK_LIMIT_KIB = 64L * 1024; // flat memory: a few buffers, never the input

struct scale_case {
    const char *name;
    std::vector<const char *> arguments; // after the program name; "-" is standard input
    std::string input_line;              // repeated until the input passes 4 GiB
    std::string output_line;             // what each input line must become
    std::string input_tail;              // sent after the repeated lines
    std::string err;                     // expected on standard error
};

// Every byte but the newline, NUL included, in a line of exactly the greatest length.
std::string longest_line()
{
    std::string line;
    for (int i = 0; line.size() < MAX_LINE_LENGTH - 1; i++) {
        const char byte = static_cast<char>(i % 256);
        line += byte == '\n' ? ' ' : byte;
    }
    return line + "\n";
}

const scale_case scale_cases[] = {
    {"plain_copy", {"-"}, longest_line(), longest_line(), "", ""},
    {"records",
     {"-n", "hosts", "-"},
     "alpha beta  gamma (x , y) delta,, epsilon  # the hosts of one site\n",
     "hosts {alpha,beta,gamma(x,y),delta,epsilon#}\n",
     "",
     ""},
    // The over-long line at the end shows that the lines were counted past 2^32 bytes.
    {"over_long_after_4_gib",
     {"-c", "-"},
     "key value  # note\n",
     "key value#\n",
     std::string(MAX_LINE_LENGTH + 1, 'z'),
     over_long_report(STDIN_NAME, 242337566)},
    // Over 4.3 billion empty lines: the diagnostic names a line number past 2^32. Too slow for
    // every test run, at tens of nanoseconds a line, so it is run by hand.
    {"line_number_past_32_bits",
     {"-"},
     "\n",
     "\n",
     std::string(MAX_LINE_LENGTH + 1, 'z'),
     over_long_report(STDIN_NAME, 4362076162)},
};

uint64_t repetitions(const scale_case &c)
{
    return (4 * GIB + GIB / 16) / c.input_line.size() + 1;
}

// A block of whole copies of a line, at least CHUNK bytes long plus one more copy, so that any
// CHUNK bytes of the endless repetition can be found in it at some offset.
std::string repeated(const std::string &line)
{
    std::string block;
    while (block.size() < CHUNK + line.size()) {
        block += line;
    }
    return block;
}

bool write_all(int fd, const char *bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

[[noreturn]] void generate(int fd, const scale_case &c)
{
    const std::string block = repeated(c.input_line);
    const uint64_t per_block = block.size() / c.input_line.size();
    for (uint64_t left = repetitions(c); left > 0;) {
        const uint64_t lines = std::min(left, per_block);
        if (!write_all(fd, block.data(), lines * c.input_line.size())) {
            _exit(1); // the program stopped reading; the checker will tell
        }
        left -= lines;
    }
    _exit(write_all(fd, c.input_tail.data(), c.input_tail.size()) ? 0 : 1);
}

struct check_result {
    uint64_t bytes = 0;
    uint64_t lines = 0;
    uint64_t first_difference = UINT64_MAX;
};

check_result check_output(int fd, const std::string &line)
{
    const std::string block = repeated(line);
    std::vector<char> chunk(CHUNK);
    check_result result;
    size_t phase = 0;
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        const auto length = static_cast<size_t>(got);
        if (result.first_difference == UINT64_MAX &&
            memcmp(chunk.data(), block.data() + phase, length) != 0) {
            result.first_difference = result.bytes;
        }
        phase = (phase + length) % line.size();
        result.bytes += length;
        result.lines += static_cast<uint64_t>(std::count(chunk.begin(), chunk.begin() + got, '\n'));
    }
    return result;
}

std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

pid_t start_program(const char *program, const scale_case &c, int in, int out, int err)
{
    const pid_t child = fork();
    if (child == 0) {
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char *> argv = {const_cast<char *>("cfgfilter")};
        for (const char *argument : c.arguments) {
            argv.push_back(const_cast<char *>(argument));
        }
        argv.push_back(nullptr);
        closefrom(3);
        exec_program(test_wrapper(), program, argv);
    }
    return child;
}

int run_case(const char *program, const scale_case &c)
{
    int input[2];
    int output[2];
    int errors[2];
    if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) {
        perror("pipe");
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t generator = fork();
    if (generator == 0) {
        close(input[0]);
        close(output[0]);
        close(output[1]);
        close(errors[0]);
        close(errors[1]);
        generate(input[1], c);
    }
    const pid_t filter = start_program(program, c, input[0], output[1], errors[1]);
    close(input[0]);
    close(input[1]);
    close(output[1]);
    close(errors[1]);

    const check_result result = check_output(output[0], c.output_line);
    const std::string err = read_all(errors[0]);
    int status = 0;
    rusage usage = {};
    (void)wait4(filter, &status, 0, &usage);
    (void)waitpid(generator, nullptr, 0);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;

    const uint64_t lines = repetitions(c);
    const uint64_t input_bytes = lines * c.input_line.size() + c.input_tail.size();
    printf("%s: read %" PRIu64 " bytes, wrote %" PRIu64 " bytes in %" PRIu64
           " lines, peak resident %ld KiB, %.1f s\n",
           c.name, input_bytes, result.bytes, result.lines, usage.ru_maxrss, seconds.count());

    bool passed = true;
    const auto expect = [&passed](bool holds, const char *what) {
        if (!holds) {
            printf("FAILED: %s\n", what);
            passed = false;
        }
    };
    expect(input_bytes > 4 * GIB, "more than 4 GiB went in");
    expect(result.first_difference == UINT64_MAX, "every output byte as expected");
    expect(result.bytes == lines * c.output_line.size(), "output size");
    expect(result.lines == lines, "output line count");
    expect(err == c.err, "standard error");
    expect(WIFEXITED(status) && WEXITSTATUS(status) == (c.err.empty() ? 0 : 1), "exit status");
    expect(usage.ru_maxrss < PEAK_LIMIT_KIB, "peak resident size stays flat");
    if (result.first_difference != UINT64_MAX) {
        printf("first differing output byte: %" PRIu64 "\n", result.first_difference);
    }
    if (err != c.err) {
        printf("standard error was: %s", err.c_str());
    }
    return passed ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        (void)fprintf(stderr, "usage: scale_run program case\n");
        return 2;
    }
    (void)signal(SIGPIPE, SIG_IGN);
    for (const scale_case &c : scale_cases) {
        if (strcmp(c.name, argv[2]) == 0) {
            return run_case(argv[1], c);
        }
    }
    (void)fprintf(stderr, "scale_run: no case %s\n", argv[2]);
    return 2;
}
