// Starts the program under test in place of the calling process, under the wrapper command that
// CFGFILTER_TEST_WRAPPER names when there is one (valgrind and its options, say), so that every
// test that starts the program takes the same route to it.
#pragma once

#include <vector>

/// The wrapper command of CFGFILTER_TEST_WRAPPER, its words separated by spaces, or null when
/// none is set.
const char *test_wrapper();

/// Ends a child process that failed to start the program: says what failed and why on standard
/// error, and exits with status 127.
[[noreturn]] void child_fail(const char *what);

/// Replaces this process by `program` with the argument vector `argv` (its first word the name
/// the program runs under, a null pointer last), under `wrapper` unless that is null. When the
/// program cannot be started, says why on standard error and exits with status 127.
[[noreturn]] void exec_program(const char *wrapper, const char *program, std::vector<char *> argv);
