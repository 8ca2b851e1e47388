// Runs the built cfgfilter as a child process with real descriptors, and collects what it
// wrote to standard output and standard error and how it ended.
#pragma once

#include <string>
#include <vector>

enum class stdout_kind {
    pipe,        // collected
    dev_full,    // every write fails with ENOSPC
    dev_null,    // every write succeeds, and nothing is kept
    closed,      // descriptor 1 not open: EBADF
    broken_pipe, // a pipe whose reader is gone: EPIPE or SIGPIPE
    // run_options::output_file, as the shell opens it for ">>", ">" and "1<>"
    file_append,
    file_truncate,
    file_read_write,
    file_read_write_at_end, // as "1<>", then moved to the end of the file
};

enum class stdin_kind {
    pipe,        // fed from run_options::input
    closed,      // descriptor 0 not open
    file,        // run_options::input_file, as the shell opens it for "<"
    file_at_end, // the same, with everything in it read already
};

enum class stderr_kind {
    pipe,     // collected
    closed,   // descriptor 2 not open: EBADF
    dev_full, // every write fails with ENOSPC
};

struct run_options {
    std::string input;
    stdin_kind in = stdin_kind::pipe;
    stdout_kind out = stdout_kind::pipe;
    stderr_kind err = stderr_kind::pipe;
    bool ignore_sigpipe = false;
    bool ignore_sigxfsz = false;          // a file output past its limit then fails with EFBIG
    bool merge_stderr = false;            // standard error into standard output, as "2>&1"
    bool empty_argv = false;              // argc 0 and argv[0] null
    std::string argv0 = "cfgfilter";      // the name the program is invoked under
    std::string input_file;               // for stdin_kind::file, relative to directory
    std::string output_file;              // for the file kinds of stdout, relative to directory
    std::string directory;                // working directory; empty for the current one
    std::vector<std::string> environment; // NAME=VALUE pairs added to the child's environment
};

struct run_result {
    std::string out;
    std::string err;
    int wait_status = 0;
    bool timed_out = false;  // killed for running past RUN_TIME_LIMIT_SECONDS, a test failure
    bool overflowed = false; // killed for writing past RUN_OUTPUT_LIMIT; out and err cut short

    bool exited() const;
    int exit_code() const; // -1 unless the child exited
    int signal() const;    // 0 unless the child was killed by a signal
};

/// The most that a run may write into a file output, as "ulimit -f" has it: a program that read
/// back what it writes would otherwise fill the disk.
constexpr long long OUTPUT_FILE_SIZE_LIMIT = 4LL << 20;

/// The most that a run may write into the pipes the test reads, standard output and error
/// together: a program that no longer stops at the line limit would otherwise write a test's
/// sparse file of gigabytes into the test's memory. Far more than any test expects.
constexpr size_t RUN_OUTPUT_LIMIT = size_t{256} << 20;

/// How long a run may take, valgrind and sanitizers included, before it is taken for a program
/// that never ends: it is killed, and the test fails rather than hang.
constexpr int RUN_TIME_LIMIT_SECONDS = 120;

/// The build of the program that a test starts: the one linked against the shared C library when
/// a shim is preloaded into it or it runs under a wrapper, else the program as built.
const char *program_to_start(bool preloaded_or_wrapped);

/// Runs the program with argv[0] "cfgfilter" and the given arguments after it.
run_result run_cfgfilter(const std::vector<std::string> &arguments,
                         const run_options &options = {});

/// Runs `script` with "sh -c" in the place of the program, with the descriptors, working
/// directory and environment of `options`. The directory of the program that a test starts heads
/// PATH, so that the script starts it by the name `cfgfilter`; a script honours the wrapper by
/// putting $CFGFILTER_TEST_WRAPPER, unquoted, in front of that name. A shim that `options`
/// preloads is not preloaded into the shell, which may be built for another processor, but named
/// in CFGFILTER_TEST_PRELOAD, which the script exports as LD_PRELOAD before it starts the program.
run_result run_shell_script(const std::string &script, const run_options &options = {});

/// The environment that preloads a shim library into the program, with the shim's settings
/// (NAME=VALUE pairs).
std::vector<std::string> preload_environment(const char *library,
                                             std::vector<std::string> settings);

/// The same with several shims, the first of which takes each call first and passes it on to
/// the next.
std::vector<std::string> preload_environment(const std::vector<const char *> &libraries,
                                             std::vector<std::string> settings);

/// The environment that makes the program's read(2) fail with EIO once it has read the given
/// number of bytes.
std::vector<std::string> failing_read_environment(long long fail_after);

/// Creates a fresh directory for one test's files and returns its absolute path. It is removed,
/// with all it holds, when the test ends.
std::string make_test_directory();

void write_file(const std::string &path, const std::string &contents);

std::string read_file(const std::string &path);

/// Shows a byte string with its control and non-ASCII bytes escaped, for failure messages.
std::string escaped(const std::string &bytes);
