// Standard output into a regular file: every write but the last before a flush ends on a whole
// 4 KiB block of the file, wherever the file stood at the start, and the file holds exactly the
// output, as a pipe would have it.

#include "case_table.h"
#include "run_program.h"
#include "sample_lines.h"
#include "write_log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr long long BLOCK = 4096;

struct block_case {
    const char *name;
    std::vector<std::string> options;
    stdout_kind sink;
    std::string prefix; // what the output file held before the run
};

// clang-format off
const block_case block_cases[] = {
    {"plain_appended", {}, stdout_kind::file_append, std::string(1000, 'p')},
    {"plain_from_the_start", {}, stdout_kind::file_truncate, ""},
    {"stripped_appended", {"-c"}, stdout_kind::file_append, std::string(5000, 'p')},
    {"screened_appended", {"-c", "-s", "-F"}, stdout_kind::file_append, "p\n"},
    {"records_appended", {"-n", "h"}, stdout_kind::file_append, std::string(4095, 'p')},
    {"records_from_the_start", {"-n", "h"}, stdout_kind::file_truncate, ""},
};
// clang-format on

void PrintTo(const block_case &c, std::ostream *os)
{
    *os << c.name;
}

class file_blocks : public testing::TestWithParam<block_case> {};

TEST_P(file_blocks, writes_end_on_blocks_but_at_flushes)
{
    const block_case &c = GetParam();
    run_options options;
    options.directory = make_test_directory();
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"large", varied_lines(300000, 3)},
        {"small", "a b # c\n"},
        {"other", varied_lines(200000, 5)}};
    // Standard output is flushed after each input: where the file stands then, as each input's
    // output through a pipe says.
    std::string expected = c.prefix;
    std::set<long long> flushes;
    std::vector<std::string> arguments = c.options;
    for (const auto &[name, contents] : inputs) {
        write_file(options.directory + "/" + name, contents);
        std::vector<std::string> alone = c.options;
        alone.push_back(name);
        expected += run_cfgfilter(alone, options).out;
        flushes.insert(static_cast<long long>(expected.size()));
        arguments.push_back(name);
    }
    write_file(options.directory + "/out", c.prefix);
    options.out = c.sink;
    options.output_file = "out";
    options.environment = preload_environment(WRITE_OFFSETS_LIBRARY,
                                              {"WRITE_OFFSETS_LOG=" + options.directory + "/log"});
    const run_result result = run_cfgfilter(arguments, options);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code(), 0);
    const std::string written = read_file(options.directory + "/out");
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the output file differs";

    auto at = static_cast<long long>(c.prefix.size());
    std::set<long long> flushed;
    for (const landed_write &write : read_write_log(options.directory + "/log")) {
        EXPECT_EQ(write.start, at) << "writes follow one another";
        at = write.end;
        if (flushes.count(write.end) != 0) {
            flushed.insert(write.end);
        } else {
            EXPECT_EQ(write.end % BLOCK, 0) << "a write that is not a flush ends at " << write.end;
        }
    }
    EXPECT_EQ(flushed, flushes) << "every flush writes all that is buffered";
}

INSTANTIATE_TEST_SUITE_P(table, file_blocks, testing::ValuesIn(block_cases), case_name());

} // namespace
