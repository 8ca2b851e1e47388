/*
 * Runs the program under test as a child process and collects what it writes. start_program forks,
 * and the child wires up its descriptors, directory and environment before it execs.
 * finish_program then drains both outputs through read_until, closes them and reaps the child, all
 * against one monotonic deadline. The caller must close its own copies of the write ends first, or
 * the reads see no end of file.
 */
#include "start_program.h"

#include "exec_program.h"
#include "run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

long long milliseconds_now()
{
    timespec now = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 345678901 ns give 2345: the part below a millisecond is dropped.
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

[[noreturn]] void become_program(const std::vector<std::string> &arguments,
                                 const child_descriptors &fds, const std::string &directory,
                                 const std::vector<std::string> &environment)
{
    if (dup2(fds.in, STDIN_FILENO) < 0 || dup2(fds.out, STDOUT_FILENO) < 0 ||
        dup2(fds.err, STDERR_FILENO) < 0) {
        child_fail("dup2");
    }
    if (chdir(directory.c_str()) != 0) {
        child_fail("chdir");
    }
    bool preloaded = false;
    for (const std::string &setting : environment) {
        // putenv keeps the pointer instead of copying, so the loop must go by reference: the
        // strings have to last until the exec.
        putenv(const_cast<char *>(setting.c_str()));
        preloaded = preloaded || setting.starts_with("LD_PRELOAD=");
    }
    std::vector<char *> argv = {const_cast<char *>("cfgfilter")};
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const char *wrapper = test_wrapper();
    exec_program(wrapper, program_to_start(preloaded || wrapper != nullptr), argv);
}

} // namespace

pid_t start_program(const std::vector<std::string> &arguments, const child_descriptors &fds,
                    const std::string &directory, const std::vector<std::string> &environment)
{
    (void)signal(SIGPIPE, SIG_IGN); // a program that stops reading must not end the test
    const pid_t child = fork();
    if (child == 0) {
        become_program(arguments, fds, directory, environment);
    }
    return child;
}

// True once `into` holds at least `size` bytes, counting what it held before; it may overshoot, as
// reads take whatever has arrived. False on timeout, error or end of file, with the bytes so far
// kept.
bool read_until(int fd, std::string &into, size_t size, int milliseconds)
{
    const long long deadline = milliseconds_now() + milliseconds;
    while (into.size() < size) {
        pollfd ready = {fd, POLLIN, 0};
        // Clamped because poll takes a negative timeout as no limit: 5 ms past the deadline must
        // give 0, not -5.
        const long long left = std::max(0LL, deadline - milliseconds_now());
        const int polled = poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return false;
        }
        char bytes[65536];
        const ssize_t count = read(fd, bytes, sizeof bytes);
        if (count <= 0) {
            return false;
        }
        into.append(bytes, static_cast<size_t>(count));
    }
    return true;
}

int finish_program(pid_t child, int out_fd, int err_fd, std::string &out, std::string &err)
{
    const int limit = RUN_TIME_LIMIT_SECONDS * 1000;
    // Shared by both reads and the wait: if standard output takes 3 s, the rest has 3 s less.
    const long long deadline = milliseconds_now() + limit;
    (void)read_until(out_fd, out, SIZE_MAX, limit);
    (void)read_until(err_fd, err, SIZE_MAX, static_cast<int>(deadline - milliseconds_now()));
    close(out_fd);
    close(err_fd);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && milliseconds_now() < deadline) {
        (void)usleep(10000);
    }
    if (ended == 0) {
        ADD_FAILURE() << "the run did not end within " << RUN_TIME_LIMIT_SECONDS
                      << " s and was killed";
        (void)kill(child, SIGKILL);
        (void)waitpid(child, &status, 0);
    }
    // The raw wait status, to be decoded with WIFEXITED and the like; after the kill above it
    // shows SIGKILL.
    return status;
}
