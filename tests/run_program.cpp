#include "run_program.h"

#include "exec_program.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

void place(int fd, int target)
{
    if (fd != target) {
        if (dup2(fd, target) < 0) {
            child_fail("dup2");
        }
        close(fd);
    }
}

struct child_pipes {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    int broken = -1; // write end of a pipe whose read end is already closed
};

bool preloads(const run_options &options)
{
    return std::any_of(
        options.environment.begin(), options.environment.end(),
        [](const std::string &setting) { return setting.starts_with("LD_PRELOAD="); });
}

// A program that reads back what it writes to a file would fill the disk: it gets SIGXFSZ
// instead, and the test fails.
void limit_file_size()
{
    const rlimit most = {OUTPUT_FILE_SIZE_LIMIT, OUTPUT_FILE_SIZE_LIMIT};
    if (setrlimit(RLIMIT_FSIZE, &most) != 0) {
        child_fail("setrlimit");
    }
}

int output_flags(stdout_kind kind)
{
    switch (kind) {
    case stdout_kind::file_append:
        return O_WRONLY | O_CREAT | O_APPEND;
    case stdout_kind::file_truncate:
        return O_WRONLY | O_CREAT | O_TRUNC;
    default:
        return O_RDWR | O_CREAT;
    }
}

void move_to_end(int fd)
{
    if (lseek(fd, 0, SEEK_END) < 0) {
        child_fail("lseek");
    }
}

int open_in_directory(const run_options &options, const std::string &name, int flags)
{
    const int fd = open((options.directory + "/" + name).c_str(), flags, 0644);
    if (fd < 0) {
        child_fail("open");
    }
    return fd;
}

void place_stderr(const child_pipes &pipes, const run_options &options)
{
    if (options.merge_stderr) {
        close(pipes.err[1]);
        if (dup2(pipes.out[1], STDERR_FILENO) < 0) {
            child_fail("dup2");
        }
        return;
    }
    switch (options.err) {
    case stderr_kind::pipe:
        place(pipes.err[1], STDERR_FILENO);
        break;
    case stderr_kind::dev_full:
        close(pipes.err[1]);
        place(open("/dev/full", O_WRONLY), STDERR_FILENO);
        break;
    case stderr_kind::closed: // closed last, once nothing else can be opened in its place
        close(pipes.err[1]);
        break;
    }
}

std::string directory_of(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

// The script finds the program by its bare name, as a wrapper does, so that the program calls
// itself by that name in its messages: the build that a shim reaches, when one is preloaded,
// which the script preloads into the program alone.
[[noreturn]] void exec_shell(const std::string &script, bool preloaded)
{
    const char *preload = getenv("LD_PRELOAD");
    if (preloaded && preload != nullptr) {
        (void)setenv("CFGFILTER_TEST_PRELOAD", preload, 1);
        (void)unsetenv("LD_PRELOAD");
    }
    const char *path = getenv("PATH");
    const std::string program = program_to_start(preloaded || test_wrapper() != nullptr);
    (void)setenv("PATH", (directory_of(program) + ":" + (path != nullptr ? path : "")).c_str(), 1);
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
    child_fail("execl");
}

// Runs the script when there is one, else the program with the arguments.
[[noreturn]] void start_child(const child_pipes &pipes, const std::vector<std::string> &arguments,
                              const std::string *script, const run_options &options)
{
    close(pipes.in[1]);
    close(pipes.out[0]);
    close(pipes.err[0]);
    place_stderr(pipes, options);
    if (options.in == stdin_kind::closed) {
        close(pipes.in[0]);
        close(STDIN_FILENO);
    } else if (options.in == stdin_kind::file || options.in == stdin_kind::file_at_end) {
        close(pipes.in[0]);
        place(open_in_directory(options, options.input_file, O_RDONLY), STDIN_FILENO);
        if (options.in == stdin_kind::file_at_end) {
            move_to_end(STDIN_FILENO);
        }
    } else {
        place(pipes.in[0], STDIN_FILENO);
    }
    switch (options.out) {
    case stdout_kind::pipe:
        place(pipes.out[1], STDOUT_FILENO);
        break;
    case stdout_kind::dev_full:
        close(pipes.out[1]);
        place(open("/dev/full", O_WRONLY), STDOUT_FILENO);
        break;
    case stdout_kind::dev_null:
        close(pipes.out[1]);
        place(open("/dev/null", O_WRONLY), STDOUT_FILENO);
        break;
    case stdout_kind::closed:
        close(pipes.out[1]);
        close(STDOUT_FILENO);
        break;
    case stdout_kind::broken_pipe:
        close(pipes.out[1]);
        place(pipes.broken, STDOUT_FILENO);
        break;
    case stdout_kind::file_append:
    case stdout_kind::file_truncate:
    case stdout_kind::file_read_write:
    case stdout_kind::file_read_write_at_end:
        limit_file_size();
        close(pipes.out[1]);
        place(open_in_directory(options, options.output_file, output_flags(options.out)),
              STDOUT_FILENO);
        if (options.out == stdout_kind::file_read_write_at_end) {
            move_to_end(STDOUT_FILENO);
        }
        break;
    }
    if (options.merge_stderr && options.out != stdout_kind::pipe) { // as "> file 2>&1"
        place(dup(STDOUT_FILENO), STDERR_FILENO);
    }
    (void)signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
    (void)signal(SIGXFSZ, options.ignore_sigxfsz ? SIG_IGN : SIG_DFL);
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
        child_fail("chdir");
    }
    for (const std::string &setting : options.environment) {
        putenv(const_cast<char *>(setting.c_str()));
    }
    if (options.err == stderr_kind::closed && !options.merge_stderr) {
        close(STDERR_FILENO);
    }
    if (script != nullptr) {
        exec_shell(*script, preloads(options));
    }
    std::vector<char *> argv;
    if (!options.empty_argv) {
        argv.push_back(const_cast<char *>(options.argv0.c_str()));
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
    }
    argv.push_back(nullptr);
    // With no argument vector, or a name longer than any path, there is no name to find the
    // program by under a wrapper, and a wrapper such as valgrind does not start without a
    // standard error to report on: those runs start the program itself.
    const bool unwrapped = options.empty_argv || options.argv0.size() >= PATH_MAX ||
                           options.err == stderr_kind::closed;
    const char *wrapper = unwrapped ? nullptr : test_wrapper();
    exec_program(wrapper, program_to_start(preloads(options) || wrapper != nullptr), argv);
}

int milliseconds_since(const timespec &start)
{
    timespec now = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                            (now.tv_nsec - start.tv_nsec) / 1000000);
}

// How long to wait for the child before it has used up its time: -1, for ever, once it has
// been killed.
int time_left(const timespec &start, const run_result &result)
{
    if (result.timed_out) {
        return -1;
    }
    return std::max(0, RUN_TIME_LIMIT_SECONDS * 1000 - milliseconds_since(start));
}

// A child that writes more than any test expects is killed, and what it writes after is
// drained but not kept; of what it wrote, only the start is kept, for the failure to show.
void keep_within_output_limit(pid_t child, run_result &result)
{
    constexpr size_t SHOWN = 1024;
    if (!result.overflowed && result.out.size() + result.err.size() > RUN_OUTPUT_LIMIT) {
        result.overflowed = true;
        (void)kill(child, SIGKILL);
        result.out.resize(std::min(result.out.size(), SHOWN));
        result.err.resize(std::min(result.err.size(), SHOWN));
    }
}

// Feeds the child's standard input and drains its two output pipes together, so that neither
// side can block the other. A child that runs out of time is killed, which closes its pipes.
void exchange(pid_t child, int input_fd, int out_fd, int err_fd, const std::string &input,
              run_result &result)
{
    timespec start = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &start);
    size_t fed = 0;
    if (input.empty()) {
        close(input_fd);
        input_fd = -1;
    }
    char chunk[65536];
    while (input_fd >= 0 || out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3] = {{input_fd, POLLOUT, 0}, {out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        const int ready = poll(fds, 3, time_left(start, result));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            result.timed_out = true;
            (void)kill(child, SIGKILL);
            continue;
        }
        if (input_fd >= 0 && fds[0].revents != 0) {
            const ssize_t n = write(input_fd, input.data() + fed, input.size() - fed);
            if (n > 0) {
                fed += static_cast<size_t>(n);
            }
            if (n < 0 || fed == input.size()) {
                close(input_fd);
                input_fd = -1;
            }
        }
        int *readers[2] = {&out_fd, &err_fd};
        std::string *sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; i++) {
            if (*readers[i] >= 0 && fds[i + 1].revents != 0) {
                const ssize_t n = read(*readers[i], chunk, sizeof chunk);
                if (n > 0 && !result.overflowed) {
                    sinks[i]->append(chunk, static_cast<size_t>(n));
                    keep_within_output_limit(child, result);
                } else if (n <= 0) {
                    close(*readers[i]);
                    *readers[i] = -1;
                }
            }
        }
    }
}

run_result run_child(const std::vector<std::string> &arguments, const std::string *script,
                     const run_options &options)
{
    (void)signal(SIGPIPE, SIG_IGN); // a child that stops reading must not kill the test
    child_pipes pipes;
    if (pipe(pipes.in) != 0 || pipe(pipes.out) != 0 || pipe(pipes.err) != 0) {
        abort();
    }
    if (options.out == stdout_kind::broken_pipe) {
        int broken[2];
        if (pipe(broken) != 0) {
            abort();
        }
        close(broken[0]); // before the fork, so no reader ever exists
        pipes.broken = broken[1];
    }
    const pid_t child = fork();
    if (child == 0) {
        start_child(pipes, arguments, script, options);
    }
    close(pipes.in[0]);
    (void)fcntl(pipes.in[1], F_SETFL, O_NONBLOCK);
    close(pipes.out[1]);
    close(pipes.err[1]);
    if (pipes.broken >= 0) {
        close(pipes.broken);
    }
    run_result result;
    exchange(child, pipes.in[1], pipes.out[0], pipes.err[0], options.input, result);
    while (waitpid(child, &result.wait_status, 0) < 0 && errno == EINTR) {
    }
    if (result.timed_out) {
        ADD_FAILURE() << "the run did not end within " << RUN_TIME_LIMIT_SECONDS
                      << " s and was killed";
    }
    if (result.overflowed) {
        ADD_FAILURE() << "the run wrote more than " << RUN_OUTPUT_LIMIT << " bytes and was killed";
    }
    return result;
}

} // namespace

// A preloaded shim, and valgrind, cannot reach the C library of the program as built when that
// is linked statically; such runs take the same program linked dynamically, which is this very
// build when it is dynamic already.
const char *program_to_start(bool preloaded_or_wrapped)
{
    static const char *const as_built = CFGFILTER_BINARY;
    static const char *const linked_dynamically = CFGFILTER_PRELOADABLE_BINARY;
    return preloaded_or_wrapped ? linked_dynamically : as_built;
}

bool run_result::exited() const
{
    return WIFEXITED(wait_status);
}

int run_result::exit_code() const
{
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

int run_result::signal() const
{
    return WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
}

run_result run_cfgfilter(const std::vector<std::string> &arguments, const run_options &options)
{
    return run_child(arguments, nullptr, options);
}

run_result run_shell_script(const std::string &script, const run_options &options)
{
    return run_child({}, &script, options);
}

// A shim is preloaded ahead of everything, the AddressSanitizer runtime included, which that
// runtime takes for a faulty link unless told that the order is intended.
std::vector<std::string> preload_environment(const std::vector<const char *> &libraries,
                                             std::vector<std::string> settings)
{
    const char *asan_options = getenv("ASAN_OPTIONS");
    std::string asan = "ASAN_OPTIONS=";
    if (asan_options != nullptr && asan_options[0] != '\0') {
        (asan += asan_options) += ':';
    }
    asan += "verify_asan_link_order=0";
    std::string preload = "LD_PRELOAD=";
    for (const char *library : libraries) {
        (preload += library) += ' ';
    }
    preload.pop_back();
    settings.push_back(preload);
    settings.push_back(asan);
    return settings;
}

std::vector<std::string> preload_environment(const char *library, std::vector<std::string> settings)
{
    return preload_environment(std::vector<const char *>{library}, std::move(settings));
}

// The shim is preloaded into a wrapper too, where it must leave reads alone.
std::vector<std::string> failing_read_environment(long long fail_after)
{
    return preload_environment(FAIL_READ_LIBRARY, {"FAIL_READ_AFTER=" + std::to_string(fail_after),
                                                   "FAIL_READ_PROGRAM=cfgfilter"});
}

namespace {

int remove_entry(const char *path, const struct stat * /*status*/, int /*type*/, FTW * /*walk*/)
{
    return remove(path) == 0 ? 0 : -1;
}

// Removes, when each test ends, whatever directories it made, passed or failed.
class test_directories : public testing::EmptyTestEventListener {
  public:
    static test_directories &instance()
    {
        static test_directories *const directories = [] {
            auto *made = new test_directories;
            testing::UnitTest::GetInstance()->listeners().Append(made); // gtest owns it
            return made;
        }();
        return *directories;
    }

    void add(const std::string &directory)
    {
        made_.push_back(directory);
    }

    void OnTestEnd(const testing::TestInfo & /*test*/) override
    {
        for (const std::string &directory : made_) {
            if (nftw(directory.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
                ADD_FAILURE() << "cannot remove the test directory " << directory << ": "
                              << strerror(errno);
            }
        }
        made_.clear();
    }

  private:
    std::vector<std::string> made_;
};

} // namespace

std::string make_test_directory()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/cfgfilter-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        abort();
    }
    test_directories::instance().add(pattern);
    return pattern;
}

void write_file(const std::string &path, const std::string &contents)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(contents.data(), 1, contents.size(), file) != contents.size() ||
        fclose(file) != 0) {
        abort();
    }
}

std::string read_file(const std::string &path)
{
    std::string contents;
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        abort();
    }
    char chunk[65536];
    size_t got = 0;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        contents.append(chunk, got);
    }
    (void)fclose(file);
    return contents;
}

std::string escaped(const std::string &bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            shown += "\\n\n";
        } else if (byte == '\\') {
            shown += "\\\\";
        } else if (byte < 0x20 || byte >= 0x7f) {
            char code[8];
            (void)snprintf(code, sizeof code, "\\x%02X", byte);
            shown += code;
        } else {
            shown += c;
        }
    }
    return shown;
}
