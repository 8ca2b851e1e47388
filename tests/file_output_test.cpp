// Standard output into a regular file: every write but the last before a flush ends on a whole
// 4 KiB block of the file, wherever the file stood at the start, and the file holds exactly the
// output, as a pipe would have it.

#include "case_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr long long BLOCK = 4096;

// Lines from one byte to a few thousand, with blanks, lists and comments for the stages to
// change, so that the writes of every mode end anywhere in a block unless they are cut.
std::string varied_lines(size_t bytes, unsigned seed)
{
    std::string lines;
    for (unsigned i = 0; lines.size() < bytes; i++) {
        const unsigned length = (i * seed * 37 + i / 7) % (i % 50 == 0 ? 3000 : 120);
        std::string line;
        while (line.size() < length) {
            line += (line.size() / 5) % 3 == 0 ? "word " : "x, y ";
        }
        if (i % 4 == 0) {
            line += " # note";
        }
        lines += line + "\n";
    }
    return lines;
}

struct block_case : named_case {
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

struct landed_write {
    long long start;
    long long end;
};

std::vector<landed_write> read_log(const std::string &path)
{
    std::vector<landed_write> writes;
    std::ifstream log(path);
    landed_write write{};
    while (log >> write.start >> write.end) {
        writes.push_back(write);
    }
    return writes;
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
    for (const landed_write &write : read_log(options.directory + "/log")) {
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
