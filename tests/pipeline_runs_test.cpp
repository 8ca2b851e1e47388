// The passes over the read buffer end to end, through the built program: inputs far larger than
// the read buffer, where most lines pass through in runs and the stages see only the lines they
// change. The output, the line limit and the line numbers in diagnostics must be exactly those
// of a line-by-line filter.

#include "line_limit.h"
#include "pipeline/kernel.h"
#include "pipeline/output.h"
#include "pipeline/reader.h"
#include "run_program.h"
#include "sample_lines.h"
#include "tests/model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// What a read takes when the output is a pipe, and what the output buffer holds then, as the
// build has it.
constexpr size_t READ_BUFFER = STREAM_READ_SIZE;
constexpr size_t OUTPUT_BUFFER = PIPE_OUTPUT_BUFFER_SIZE;

// A line far longer than a block, well within the limit.
const std::string long_word(MAX_LINE_LENGTH * 3 / 4, 'w');

// An input built line by line together with what the program must write and report for it.
struct expectation {
    std::string input;
    std::string out;
    std::string err;
    uint64_t lines = 0;

    void add(const std::string &line, const std::string &written)
    {
        input += line;
        out += written;
        lines++;
    }
    void add_rejected(const std::string &line, const std::string &written, const char *keyword)
    {
        add(line, written);
        err += model::line_diagnostic(model::directive_report(keyword), "f", lines);
    }
    void add_overlong(const std::string &line)
    {
        input += line;
        lines++;
        err += over_long_report("f", lines);
    }
};

// Lines of every length from 1 to 300 bytes, so that line ends fall on every offset of the
// blocks and the read buffer; every mode writes them as they are.
void add_plain_lines(expectation &e, size_t bytes)
{
    for (size_t length = 1; e.input.size() < bytes; length = length % 300 + 1) {
        const std::string line = std::string(length - 1, static_cast<char>('a' + length % 26));
        e.add(line + "\n", line + "\n");
    }
}

run_result run_on(const std::vector<std::string> &arguments, const std::string &contents,
                  const std::vector<std::string> &environment = {})
{
    run_options options;
    options.directory = make_test_directory();
    options.environment = environment;
    write_file(options.directory + "/f", contents);
    return run_cfgfilter(arguments, options);
}

void expect_result(const run_result &result, const expectation &e)
{
    EXPECT_TRUE(result.out == e.out)
        << "output differs; sizes " << result.out.size() << " and " << e.out.size();
    EXPECT_EQ(result.err, e.err);
    EXPECT_EQ(result.exit_code(), e.err.empty() ? 0 : 1);
}

TEST(runs, plain_copy_of_a_large_file)
{
    expectation e;
    add_plain_lines(e, 3 * READ_BUFFER + 1000);
    e.add("last line without newline", "last line without newline");
    expect_result(run_on({"f"}, e.input), e);
}

// The first read ends exactly after a line, and the next begins with an empty one.
TEST(runs, empty_line_just_after_the_first_read)
{
    expectation e;
    while (e.input.size() + 100 < READ_BUFFER) {
        e.add(std::string(99, 'a') + "\n", std::string(99, 'a') + "\n");
    }
    const std::string filler = std::string(READ_BUFFER - e.input.size() - 1, 'b') + "\n";
    e.add(filler, filler);
    ASSERT_EQ(e.input.size(), READ_BUFFER);
    e.add("\n", "\n");
    add_plain_lines(e, READ_BUFFER + 40000);
    expect_result(run_on({"f"}, e.input), e);
}

// Records longer than the output buffer go out in pieces; those that just fit go out whole.
// A record name is one argument, which holds at most 128 KiB, less than the buffer into a pipe
// where the writer thread may take the writes: the pipe is shared with standard error, which
// keeps the buffer to what a pipe holds by default in either build. Into a file too, where the
// tail of a write is kept back for the next one.
TEST(runs, records_at_the_size_of_the_output_buffer)
{
    for (const size_t value : {size_t{1}, size_t{10}}) {
        const std::string name(
            STREAM_BUFFER_SIZE - RECORD_OPEN.size() - RECORD_CLOSE.size() - value, 'n');
        const std::string fits(value, 'v');
        const std::string lines[] = {fits, fits + "w", "x  y", fits, fits + "w", fits};
        expectation e;
        for (const std::string &line : lines) {
            e.add(line + "\n", records_made_of(line + "\n", name));
        }
        for (const stdout_kind sink : {stdout_kind::pipe, stdout_kind::file_append}) {
            SCOPED_TRACE(testing::Message()
                         << "value " << value << ", to a file " << (sink != stdout_kind::pipe));
            run_options options;
            options.directory = make_test_directory();
            write_file(options.directory + "/f", e.input);
            write_file(options.directory + "/out", "ab");
            options.out = sink;
            options.output_file = "out";
            options.merge_stderr = sink == stdout_kind::pipe;
            run_result result = run_cfgfilter({"-n", name, "f"}, options);
            if (sink != stdout_kind::pipe) {
                result.out = read_file(options.directory + "/out").substr(2);
            }
            expect_result(result, e);
        }
    }
}

// Records are built in the output buffer only while it has room for the longest record there
// can be: one at the line limit that comes when the buffer is all but full waits for it to be
// written out. Here records of 6 bytes fill it until no more than a line's length of it is left,
// a few bytes short of that room.
TEST(runs, record_at_the_limit_when_the_output_buffer_is_nearly_full)
{
    for (const size_t long_length : {MAX_LINE_LENGTH - 1, MAX_LINE_LENGTH}) {
        SCOPED_TRACE(testing::Message() << "a line of " << long_length << " bytes");
        expectation e;
        while (e.out.size() < OUTPUT_BUFFER - MAX_LINE_LENGTH) {
            e.add("a\n", "h {a}\n");
        }
        const std::string value(long_length - 1, 'b');
        e.add(value + "\n", model::record_of("h", value));
        e.add("c\n", "h {c}\n");
        e.add("d e\n", "h {d,e}\n");
        e.add("f # g\n", "h {f#}\n");
        expect_result(run_on({"-n", "h", "f"}, e.input), e);
    }
}

// A line that straddles the read buffer at every few bytes of offset, among runs.
TEST(runs, lines_across_the_read_buffer_boundary)
{
    for (const size_t offset : {size_t{1}, BLOCK_SIZE - 1, BLOCK_SIZE, BLOCK_SIZE + 1,
                                MAX_LINE_LENGTH / 2, MAX_LINE_LENGTH - 1}) {
        SCOPED_TRACE(offset);
        expectation e;
        while (e.input.size() + 10 <= READ_BUFFER - offset) {
            e.add("123456789\n", "123456789\n");
        }
        const std::string at_limit = line_of(MAX_LINE_LENGTH, 'L');
        e.add(at_limit, at_limit);
        e.add("x # c\n", "x # c\n");
        add_plain_lines(e, 2 * READ_BUFFER);
        expect_result(run_on({"f"}, e.input), e);
    }
}

TEST(runs, comment_stripping_between_runs)
{
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"alpha beta, gamma\n", "alpha beta, gamma\n"},
        {"x  # comment\n", "x#\n"},
        {"# full line\n", "\n"},
        {"   # indented\n", " #\n"},
        {"t \t\n", "t\n"},
        {"\n", "\n"},
        {"cr\r\n", "cr\r\n"},
        {"nul\0 #\n"s, "nul\0#\n"s},
        {long_word + "\n", long_word + "\n"},
    };
    expectation e;
    for (size_t i = 0; e.input.size() < 3 * READ_BUFFER; i++) {
        const auto &[line, written] = kinds[(i * 7 + i / 5) % kinds.size()];
        e.add(line, written);
    }
    e.add("last # c", "last#\n");
    expect_result(run_on({"-c", "f"}, e.input), e);
}

TEST(runs, records_from_a_large_file)
{
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"alpha beta, gamma\n", "h {alpha,beta,gamma}\n"},
        {"x  # comment\n", "h {x#}\n"},
        {"# full line\n", ""},
        {"\n", ""},
        {" a ( b c ) d\n", "h {a(bc),d}\n"},
        {long_word + " v\n", model::record_of("h", long_word + ",v")},
    };
    expectation e;
    for (size_t i = 0; e.input.size() < 3 * READ_BUFFER; i++) {
        const auto &[line, written] = kinds[(i * 5 + i / 3) % kinds.size()];
        e.add(line, written);
    }
    e.add("last , line", "h {last,line}\n");
    expect_result(run_on({"-n", "h", "f"}, e.input), e);
}

// Directive lines deep in a file, with their line numbers in the diagnostics, in both the
// plain and the stripped form.
TEST(runs, directive_screening_between_runs)
{
    for (const bool strip : {false, true}) {
        SCOPED_TRACE(strip ? "-c" : "plain");
        const std::string nl = strip ? "\n" : "";
        expectation e;
        for (size_t i = 0; e.input.size() < 2 * READ_BUFFER; i++) {
            e.add("keep this line\n", "keep this line\n");
            switch (i % 9) {
            case 0:
                e.add("file {x}\n", "        \n");
                break;
            case 1:
                e.add_rejected("delete {z}\n", nl, "delete");
                break;
            case 2:
                e.add_rejected("adjust\t{\n", nl, "adjust");
                break;
            case 3:
                e.add("filex {y}\n", "filex {y}\n");
                break;
            case 4:
                e.add(" delete {z}\n", " delete {z}\n");
                break;
            case 5:
                e.add("deleted\n", "deleted\n");
                break;
            default:
                break;
            }
        }
        std::vector<std::string> arguments = {"-s", "-F", "f"};
        if (strip) {
            arguments.insert(arguments.begin(), "-c");
        }
        expect_result(run_on(arguments, e.input), e);
    }
}

// Comment stripping takes the text in blocks; a directive line that begins on or near the edge
// of one, the line before it ending there, is still rejected or blanked, under its own line
// number, and the lines around it are stripped. The first line is read alone, the blocks
// beginning after it, so the offsets span the edges counted from either.
TEST(runs, directive_around_a_block_edge_of_comment_stripping)
{
    struct directive_mode {
        std::vector<std::string> arguments;
        std::string line;
        std::string written;
        const char *rejected; // the keyword reported, or null
    };
    const directive_mode modes[] = {
        {{"-c", "-s", "f"}, "delete {x} # c\n", "\n", "delete"},
        {{"-c", "-F", "f"}, "file {x}\n", "        \n", nullptr},
    };
    const std::string first = "#\n";
    std::vector<size_t> offsets;
    for (const size_t edge : {BLOCK_SIZE, 2 * BLOCK_SIZE}) {
        for (size_t offset = edge - 4; offset <= edge + first.size() + 4; offset++) {
            offsets.push_back(offset);
        }
    }
    for (const directive_mode &mode : modes) {
        for (const size_t offset : offsets) {
            testing::Message trace;
            for (const std::string &argument : mode.arguments) {
                trace << argument << " ";
            }
            SCOPED_TRACE(trace << "with the directive at " << offset);
            expectation e;
            e.add(first, "\n");
            e.add("a # c\n", "a#\n");
            while (offset - e.input.size() > 10) {
                e.add("line \t # \n", "line#\n");
            }
            const std::string last(offset - e.input.size() - 1, 'p');
            e.add(last + "\n", last + "\n");
            ASSERT_EQ(e.input.size(), offset);
            if (mode.rejected != nullptr) {
                e.add_rejected(mode.line, mode.written, mode.rejected);
            } else {
                e.add(mode.line, mode.written);
            }
            e.add("after  # c\n", "after#\n");
            e.add("end\n", "end\n");
            expect_result(run_on(mode.arguments, e.input), e);
        }
    }
}

// Found after a long run, an over-long line is reported under its own number and ends the
// input; at the limit exactly, a line passes.
TEST(runs, overlong_line_after_runs)
{
    for (const char *option : {"-F", "-c"}) {
        SCOPED_TRACE(option);
        expectation e;
        add_plain_lines(e, READ_BUFFER + 5000);
        e.add(line_of(MAX_LINE_LENGTH, 'y'), line_of(MAX_LINE_LENGTH, 'y'));
        e.add_overlong(line_of(MAX_LINE_LENGTH + 1, 'z'));
        e.input += "never written\n";
        expect_result(run_on({option, "f"}, e.input), e);
    }
}

// Runs large enough to be written straight from the read buffer meet the same write errors as
// buffered output: one diagnostic, and the rest discarded.
TEST(runs, write_error_on_runs_is_reported_once)
{
    expectation e;
    add_plain_lines(e, 4 * READ_BUFFER);
    const std::string contents = e.input;
    for (const stdout_kind out : {stdout_kind::dev_full, stdout_kind::closed}) {
        run_options options;
        options.directory = make_test_directory();
        options.out = out;
        write_file(options.directory + "/f", contents);
        const run_result result = run_cfgfilter({"f", "f"}, options);
        EXPECT_EQ(result.err, out == stdout_kind::dev_full
                                  ? "cfgfilter: error writing standard output: No space left on "
                                    "device\n"
                                  : "cfgfilter: error writing standard output: Bad file "
                                    "descriptor\n");
        EXPECT_EQ(result.exit_code(), 1);
    }
}

TEST(runs, read_error_after_runs_reports_lines_read)
{
    expectation e;
    while (e.input.size() < 2 * READ_BUFFER + 1000) {
        e.add("ten bytes\n", "ten bytes\n");
    }
    const size_t fail_after = 2 * READ_BUFFER + 5; // inside a line
    const size_t whole_lines = fail_after / 10;
    const run_result result = run_on({"f"}, e.input, failing_read_environment(fail_after));
    EXPECT_TRUE(result.out == e.out.substr(0, whole_lines * 10));
    EXPECT_EQ(result.err,
              "cfgfilter: error in reading file: f line: " + std::to_string(whole_lines) + "\n");
    EXPECT_EQ(result.exit_code(), 1);
}

} // namespace
