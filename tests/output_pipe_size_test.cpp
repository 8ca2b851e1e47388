// A pipe on standard output smaller than 256 KiB is grown to 256 KiB; a larger one is left as it
// is, and so is one whose growth the system refuses, silently. The output is the same every way,
// and no write holds more than the pipe does: the writer thread writes each of its buffers whole
// into a pipe that holds one, and what a pipe holds by default at a time into a smaller one.

#include "case_table.h"
#include "pipeline/output.h"
#include "run_program.h"
#include "start_program.h"
#include "tests/model.h"
#include "write_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr auto GROWN = static_cast<int>(PIPE_SIZE);

struct pipe_size_case : named_case {
    int size_before; // 0: as the system makes a pipe
    bool refused;    // the program's change of the size fails, as the shim makes it
};

// clang-format off
const pipe_size_case pipe_size_cases[] = {
    {"default_pipe_grown", 0, false},
    {"smaller_pipe_grown", GROWN / 2, false},
    {"larger_pipe_kept", GROWN * 4, false},
    {"pipe_of_the_size_kept", GROWN, false},
    {"growth_refused", 0, true},
    {"growth_refused_for_a_smaller_pipe", GROWN / 2, true},
};
// clang-format on

// The size a pipe that the test makes has after it asks for `size`, which is what the program
// can make of its pipe too: an emulator may not pass the request on.
int size_the_test_can_set(int size)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    (void)fcntl(ends[1], F_SETPIPE_SZ, size);
    const int set = fcntl(ends[1], F_GETPIPE_SZ);
    close(ends[0]);
    close(ends[1]);
    return set;
}

std::string many_lines()
{
    std::string lines;
    for (int i = 0; lines.size() < 3 * PIPE_OUTPUT_BUFFER_SIZE; i++) {
        lines += "host-" + std::to_string(i) + " alpha, beta # note\n";
    }
    return lines;
}

struct output_mode {
    const char *name;
    model::options set;
    bool buffered; // copied into the buffers, and so written by the writer thread where it runs
};

// Plain copying, whose runs leave straight from the read buffer and never start the writer
// thread, and stripping, which fills the buffers that the writer thread takes.
const output_mode modes[] = {
    {"plain", {}, false},
    {"stripped", {.strip_comments = true}, true},
};

class pipe_size : public testing::TestWithParam<pipe_size_case> {};

TEST_P(pipe_size, grown_to_256_kib_when_smaller_unless_refused)
{
    const pipe_size_case &c = GetParam();
    for (const output_mode &mode : modes) {
        SCOPED_TRACE(mode.name);
        const std::string directory = make_test_directory();
        const std::string input = many_lines();
        write_file(directory + "/f", input);
        int out[2];
        int err[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        if (c.size_before != 0) {
            (void)fcntl(out[0], F_SETPIPE_SZ, c.size_before);
        }
        const int before = fcntl(out[0], F_GETPIPE_SZ);
        ASSERT_GT(before, 0);
        const int growable = size_the_test_can_set(GROWN);
        const int expected = c.refused || before >= GROWN || growable != GROWN ? before : GROWN;

        const std::string refusals = directory + "/refusals";
        const std::string writes = directory + "/writes";
        std::vector<const char *> shims = {WRITE_OFFSETS_LIBRARY};
        if (c.refused) {
            write_file(refusals, "");
            shims.push_back(REFUSE_PIPE_SIZE_LIBRARY);
        }
        const std::vector<std::string> environment = preload_environment(
            shims, {"REFUSE_PIPE_SIZE_LOG=" + refusals, "WRITE_OFFSETS_LOG=" + writes});
        std::vector<std::string> arguments = model::command_line(mode.set);
        arguments.emplace_back("f");
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t child = start_program(arguments, {in, out[1], err[1]}, directory, environment);
        ASSERT_GT(child, 0);
        close(in);
        close(out[1]);
        close(err[1]);
        // The test keeps a descriptor of its end of the pipe, which outlives the run, to ask it
        // its size afterwards.
        const int kept = dup(out[0]);
        std::string written;
        std::string diagnostics;
        const int status = finish_program(child, out[0], err[0], written, diagnostics);

        EXPECT_EQ(fcntl(kept, F_GETPIPE_SZ), expected) << "the pipe held " << before;
        close(kept);
        EXPECT_TRUE(written == model::run_input(mode.set, "f", input).out) << "the output differs";
        EXPECT_EQ(diagnostics, "");
        EXPECT_EQ(status, 0) << "wait status";
        if (c.refused) {
            // The program asked, and was refused: the test saw the refusal itself.
            EXPECT_EQ(read_file(refusals), before < GROWN ? std::to_string(GROWN) + "\n" : "");
        }

        const std::vector<landed_write> landed = read_write_log(writes);
        const bool whole_buffers = static_cast<size_t>(expected) >= PIPE_OUTPUT_BUFFER_SIZE;
        bool by_writer = false;
        for (const landed_write &write : landed) {
            EXPECT_LE(write.size(), expected) << "a write larger than the pipe holds";
            if (write.from_other_thread) {
                by_writer = true;
                EXPECT_EQ(write.size() > static_cast<long long>(STREAM_BUFFER_SIZE), whole_buffers)
                    << "a buffer of the writer thread left in a write of " << write.size();
            } else {
                EXPECT_LE(write.size(), static_cast<long long>(STREAM_BUFFER_SIZE));
            }
        }
        EXPECT_EQ(by_writer, mode.buffered && WRITER_THREAD_BUILT);
    }
}

INSTANTIATE_TEST_SUITE_P(table, pipe_size, testing::ValuesIn(pipe_size_cases), case_name());

} // namespace
