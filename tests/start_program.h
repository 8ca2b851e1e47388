// Starts the program under test on descriptors that the test made itself, so that the test can
// feed it and read it at its own pace, and look at its pipes once it has ended.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct child_descriptors {
    int in;
    int out;
    int err;
};

/// Starts the program as "cfgfilter" with the arguments, the descriptors as its standard input,
/// output and error, in `directory`, with the NAME=VALUE settings added to its environment, and
/// under the test wrapper if there is one. The test's descriptors are to be close-on-exec, as
/// pipe2(O_CLOEXEC) makes them, so that the program holds no end it does not use.
pid_t start_program(const std::vector<std::string> &arguments, const child_descriptors &fds,
                    const std::string &directory, const std::vector<std::string> &environment);

/// Reads from `fd` onto `into` until it holds `size` bytes, the descriptor ends, or the
/// milliseconds have passed; whether it holds them.
bool read_until(int fd, std::string &into, size_t size, int milliseconds);

/// Reads the rest of the program's standard output onto `out` and its standard error onto
/// `err` up to their ends, closes the test's ends of them, and returns the wait status of the
/// program once it has ended; it is killed first, and the test fails, when it has not ended
/// within the time a run may take.
int finish_program(pid_t child, int out_fd, int err_fd, std::string &out, std::string &err);
