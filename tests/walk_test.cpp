// The driver's walk over its command line, through the built program: usage errors and the
// name the program goes by, the checks of the record name and the header directory, the header
// and trailer records around each operand, and operands whose names could forge records.

#include "cli_case.h"
#include "pipeline/diagnostics.h"
#include "run_program.h"
#include "tests/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string usage = "usage: cfgfilter [-n name] [-f [-d dir]] [-c] [-p] [-s] file ...\n";

const std::string forging_name = "a}\ndelete {everything}\nfile {b";

// clang-format off
const cli_case walk_cases[] = {
    // Usage errors write nothing to standard output and read no input.
    {"no_operand", {}, {}, "", "", usage, 2},
    {"options_without_operand", {"-c", "-f"}, {}, "", "", usage, 2},
    {"unknown_option", {"-x", "-"}, {}, "unread\n", "", "cfgfilter: invalid option -- 'x'\n" + usage, 2},
    {"missing_argument", {"-c", "-n"}, {}, "", "", "cfgfilter: option requires an argument -- 'n'\n" + usage, 2},

    // A record name that spans lines is refused once the usage is known to be right.
    {"newline_in_record_name", {"-n", "a\nfile {x}", "-"}, {}, "unread\n", "", "cfgfilter: newline in record name\n", 2},
    {"newline_in_record_name_named_input", {"-f", "-p", "-n", "a\n", "f"}, {{"f", "x\n"}}, "", "", "cfgfilter: newline in record name\n", 2},
    {"newline_in_record_name_without_operand", {"-n", "a\nb"}, {}, "", "", usage, 2},
    {"newline_in_record_name_before_unknown_option", {"-n", "a\nb", "-x", "f"}, {}, "", "", "cfgfilter: invalid option -- 'x'\n" + usage, 2},
    {"newline_in_replaced_record_name", {"-n", "a\nb", "-n", "ok", "f"}, {{"f", "x\n"}}, "", "ok {x}\n", "", 0},

    // So is a header directory that spans lines, which would forge records in the header of
    // every relative operand: after the record name, whatever the operands, and before any input
    // is opened, even one that is missing. Without -f no header is written, and it is unused.
    {"newline_in_header_dir", {"-f", "-p", "-d", "q\nr", "@/abs", "rel", "missing", "-"}, {{"abs", "A\n"}, {"rel", "R\n"}}, "unread\n", "", "cfgfilter: newline in directory name\n", 2},
    {"newline_in_header_dir_absolute_operand", {"-f", "-d", "q\nr", "@/abs"}, {{"abs", "A\n"}}, "", "", "cfgfilter: newline in directory name\n", 2},
    {"newline_in_header_dir_and_record_name", {"-f", "-d", "q\nr", "-n", "a\nb", "rel"}, {{"rel", "R\n"}}, "", "", "cfgfilter: newline in record name\n", 2},
    {"newline_in_header_dir_before_unknown_option", {"-f", "-d", "q\nr", "-x", "rel"}, {{"rel", "R\n"}}, "", "", "cfgfilter: invalid option -- 'x'\n" + usage, 2},
    {"newline_in_header_dir_without_operand", {"-f", "-d", "q\nr"}, {}, "", "", usage, 2},
    {"newline_in_replaced_header_dir", {"-f", "-d", "q\nr", "-d", "ok", "rel"}, {{"rel", "R\n"}}, "", "file {ok/rel}\nR\n", "", 0},
    {"newline_in_header_dir_without_f", {"-p", "-d", "q\nr", "rel"}, {{"rel", "R\n"}}, "", "R\nprivate {}\n", "", 0},

    // Header and trailer records.
    {"header_dir_joins_relative_operands", {"-f", "-d", "/base", "@/abs", "rel", "-"}, {{"abs", "A\n"}, {"rel", "R\n"}}, "S\n", "file {@/abs}\nA\nfile {/base/rel}\nR\nfile {[stdin]}\nS\n", "", 0},
    {"header_dir_before_f", {"-d", "/etc", "-f", "x"}, {{"x", "X\n"}}, "", "file {/etc/x}\nX\n", "", 0},
    {"header_without_dir", {"-f", "rel"}, {{"rel", ""}}, "", "file {rel}\n", "", 0},
    {"header_empty_dir", {"-f", "-d", "", "rel"}, {{"rel", ""}}, "", "file {/rel}\n", "", 0},
    {"header_dir_with_slash", {"-f", "-d", "base/", "rel"}, {{"rel", ""}}, "", "file {base//rel}\n", "", 0},
    {"header_empty_operand", {"-f", "-d", "base", ""}, {}, "", "file {base/}\n", "cfgfilter: unable to open file: \n", 1},
    {"dir_without_f_does_nothing", {"-d", "/base", "rel"}, {{"rel", "r\n"}}, "", "r\n", "", 0},
    {"trailer_after_each_input", {"-p", "a", "b"}, {{"a", "1\n"}, {"b", "2\n"}}, "", "1\nprivate {}\n2\nprivate {}\n", "", 0},
    {"records_around_unopenable_input", {"-f", "-p", "missing", "ok"}, {{"ok", "k\n"}}, "", "file {missing}\nprivate {}\nfile {ok}\nk\nprivate {}\n", "cfgfilter: unable to open file: missing\n", 1},
    {"operand_after_double_dash", {"--", "-c"}, {}, "", "", "cfgfilter: unable to open file: -c\n", 1},

    // A record starts a line even after a last line without a newline, which is closed once
    // however many records follow; without a record in between, the next input goes on on that
    // line.
    {"unterminated_line_before_trailer", {"-p", "x", "y"}, {{"x", "a b"}, {"y", "c\n"}}, "", "a b\nprivate {}\nc\nprivate {}\n", "", 0},
    {"unterminated_line_closed_once", {"-f", "-p", "x", "y"}, {{"x", "a b"}, {"y", "c\n"}}, "", "file {x}\na b\nprivate {}\nfile {y}\nc\nprivate {}\n", "", 0},
    {"unterminated_line_before_header", {"-f", "x", "y"}, {{"x", "a b"}, {"y", "c"}}, "", "file {x}\na b\nfile {y}\nc", "", 0},
    {"unterminated_line_before_unopenable", {"-f", "x", "missing"}, {{"x", "a b"}}, "", "file {x}\na b\nfile {missing}\n", "cfgfilter: unable to open file: missing\n", 1},
    {"unterminated_line_joins_next_input", {"x", "y", "x"}, {{"x", "a b"}, {"y", "c"}}, "", "a bca b", "", 0},
    {"unterminated_blanked_line_before_trailer", {"-F", "-p", "x"}, {{"x", "file {f}"}}, "", "        \nprivate {}\n", "", 0},
    {"unterminated_rejected_line_writes_nothing", {"-s", "-p", "x"}, {{"x", "k\ndelete {z}"}}, "", "k\nprivate {}\n", "cfgfilter: bogus delete directive in file: x line: 2\n", 1},

    // A name that holds a newline gets no header and is not read, nor a trailer that would end
    // the input before it; only a header could be forged.
    {"newline_in_name_forges_no_record", {"-F", "-s", "-f", "-p", forging_name, "ok"}, {{forging_name, "x\n"}, {"ok", "k\n"}}, "", "file {ok}\nk\nprivate {}\n", "cfgfilter: newline in file name: " + forging_name + "\n", 1},
    {"newline_in_name_after_input_gets_no_trailer", {"-f", "-p", "ok", forging_name}, {{forging_name, "x\n"}, {"ok", "k\n"}}, "", "file {ok}\nk\nprivate {}\n", "cfgfilter: newline in file name: " + forging_name + "\n", 1},
    {"newline_in_name_without_f", {"-p", forging_name}, {{forging_name, "x\n"}}, "", "x\nprivate {}\n", "", 0},
    {"brace_in_name_stays", {"-f", "a}b"}, {{"a}b", "x\n"}}, "", "file {a}b}\nx\n", "", 0},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(walk, cli, testing::ValuesIn(walk_cases), case_name());

// Linux hands a program started with no arguments at all an empty argv[0]; other systems hand it
// argc 0 and a null argv[0]. Either way the program needs a name for its messages.
TEST(standard_streams, empty_argument_vector_uses_default_name)
{
    run_options options;
    options.empty_argv = true;
    const run_result result = run_cfgfilter({}, options);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "usage: cfgfilter [-n name] [-f [-d dir]] [-c] [-p] [-s] file ...\n");
    EXPECT_EQ(result.exit_code(), 2);
}

TEST(standard_streams, diagnostics_carry_the_invocation_name)
{
    run_options options;
    const run_result result = run_cfgfilter({"missing"}, options);
    EXPECT_EQ(result.err, "cfgfilter: unable to open file: missing\n");
    options.argv0 = CFGFILTER_PRELOADABLE_BINARY;
    const run_result by_path = run_cfgfilter({}, options);
    EXPECT_EQ(by_path.err,
              "usage: " + options.argv0 + " [-n name] [-f [-d dir]] [-c] [-p] [-s] file ...\n");
    EXPECT_EQ(by_path.exit_code(), 2);
}

// What follows the name the program runs under in one of its diagnostics.
std::string after_the_name(const std::string &diagnostic)
{
    return diagnostic.substr(diagnostic.find(':'));
}

// A diagnostic is built in a buffer of its own, which the name the program runs under can fill
// alone. Whatever the name's length, the diagnostic is the name and the whole message: through
// the formatted reports and through the reports of a line, the whole diagnostic as long as the
// buffer, one byte shorter or one byte longer, and under a name longer than the buffer.
TEST(standard_streams, diagnostics_carry_a_name_of_any_length)
{
    struct report_path {
        const char *what;
        std::vector<std::string> arguments;
        std::string message;
    };
    const report_path paths[] = {
        {"formatted", {"missing"}, ": unable to open file: missing\n"},
        {"of a line",
         {"-s", "f"},
         after_the_name(model::line_diagnostic(model::directive_report("delete"), "f", 1))},
    };
    run_options options;
    options.directory = make_test_directory();
    write_file(options.directory + "/f", "delete {x}\n");
    for (const report_path &path : paths) {
        const size_t filling = DIAGNOSTIC_BUFFER_SIZE - path.message.size();
        for (const size_t length :
             {filling - 1, filling, filling + 1, DIAGNOSTIC_BUFFER_SIZE + 1}) {
            options.argv0.assign(length, 'n');
            const run_result result = run_cfgfilter(path.arguments, options);
            EXPECT_EQ(result.out, "");
            const std::string &err = result.err;
            const size_t end = std::min(err.size(), path.message.size());
            EXPECT_TRUE(err == options.argv0 + path.message)
                << "a report " << path.what << " under a name of " << length
                << " bytes: " << err.size() << " bytes on standard error, from "
                << escaped(err.substr(0, 8)) << " to " << escaped(err.substr(err.size() - end));
            EXPECT_EQ(result.exit_code(), 1);
        }
    }
}

} // namespace
