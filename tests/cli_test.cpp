// End-to-end cases: the built program run on real files and a real standard input, with its
// standard output, standard error and exit status each checked byte for byte.

#include "case_table.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string usage = "usage: cfgfilter [-n name] [-f [-d dir]] [-c] [-p] [-s] file ...\n";

struct cli_case : named_case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> files; // created in the working directory
    std::string input;                        // standard input
    std::string out;
    std::string err;
    int status;
};

const std::string three_lines = "a b\n# c\nx # y\n";
const std::string max_line = std::string(4095, 'x') + "\n";
const std::string long_line = std::string(4096, 'x') + "\n";

// Larger than a read, so that what is written before the input has been read could be read
// back.
const std::string big = [] {
    std::string lines;
    while (lines.size() < 100000) {
        lines += "line " + std::to_string(lines.size()) + "\n";
    }
    return lines;
}();
const std::string refused_big = "cfgfilter: input file is output file: big\n";
const std::string forging_name = "a}\ndelete {everything}\nfile {b";
const std::string high_bytes =
    "k\na\x8A b # c\n\xA0 \x89\t\nx\xA3y, \xAC\xFF (\xA8 \xA9)\ndelete {x}\n\x8A\nadjust {\n";
const std::string high_bytes_kept =
    "k\na\x8A b # c\n\xA0 \x89\t\nx\xA3y, \xAC\xFF (\xA8 \xA9)\n\x8A\n";
const std::string high_bytes_reports = "cfgfilter: bogus delete directive in file: f line: 5\n"
                                       "cfgfilter: bogus adjust directive in file: f line: 7\n";

// "@" in an argument or an expected text stands for the test's absolute working directory.
// clang-format off
const cli_case cli_cases[] = {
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

    // The three output forms.
    {"plain_copies_bytes", {"f"}, {{"f", three_lines}}, "", three_lines, "", 0},
    {"strip_comments", {"-c", "f"}, {{"f", three_lines}}, "", "a b\n\nx#\n", "", 0},
    {"named_records", {"-n", "name", "f"}, {{"f", three_lines}}, "", "name {a,b}\nname {x#}\n", "", 0},
    {"records_skip_empty_lines", {"-n", "h", "f"}, {{"f", "\n \t \n# top\n  # indented\n"}}, "", "h {#}\n", "", 0},
    {"last_line_without_newline_plain", {"f"}, {{"f", "a\nb c"}}, "", "a\nb c", "", 0},
    {"last_line_without_newline_c", {"-c", "f"}, {{"f", "a\nb c"}}, "", "a\nb c\n", "", 0},
    {"last_line_without_newline_n", {"-n", "r", "f"}, {{"f", "a\nb c"}}, "", "r {a}\nr {b,c}\n", "", 0},
    {"empty_record_name", {"-n", "", "f"}, {{"f", "x y # z\n"}}, "", " {x,y#}\n", "", 0},
    {"n_implies_c_and_cancels_s", {"-s", "-n", "h", "f"}, {{"f", "delete {x} # old\n"}}, "", "h {delete,{x}#}\n", "", 0},
    {"worked_example", {"-f", "-d", "/etc", "-n", "hosts", "-p", "list"}, {{"list", "alpha beta  # main hosts\n"}}, "", "file {/etc/list}\nhosts {alpha,beta#}\nprivate {}\n", "", 0},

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
    // A record starts a line even after a last line without a newline; without a record in
    // between, the next input goes on on that line.
    {"unterminated_line_before_trailer", {"-p", "x", "y"}, {{"x", "a b"}, {"y", "c\n"}}, "", "a b\nprivate {}\nc\nprivate {}\n", "", 0},
    {"unterminated_line_before_header", {"-f", "x", "y"}, {{"x", "a b"}, {"y", "c"}}, "", "file {x}\na b\nfile {y}\nc", "", 0},
    {"unterminated_line_before_unopenable", {"-f", "x", "missing"}, {{"x", "a b"}}, "", "file {x}\na b\nfile {missing}\n", "cfgfilter: unable to open file: missing\n", 1},
    {"unterminated_line_joins_next_input", {"x", "y", "x"}, {{"x", "a b"}, {"y", "c"}}, "", "a bca b", "", 0},
    {"unterminated_blanked_line_before_trailer", {"-F", "-p", "x"}, {{"x", "file {f}"}}, "", "        \nprivate {}\n", "", 0},
    {"unterminated_rejected_line_writes_nothing", {"-s", "-p", "x"}, {{"x", "k\ndelete {z}"}}, "", "k\nprivate {}\n", "cfgfilter: bogus delete directive in file: x line: 2\n", 1},

    // A name that holds a newline gets no header and is not read, nor a trailer that would end
    // the input before it; only a header could be forged.
    {"newline_in_name_forges_no_record", {"-F", "-s", "-f", "-p", forging_name, "ok"}, {{forging_name, "x\n"}, {"ok", "k\n"}}, "", "file {ok}\nk\nprivate {}\n", "cfgfilter: newline in file name: " + forging_name + "\n", 1},
    {"newline_in_name_after_input_gets_no_trailer", {"-f", "-p", "ok", forging_name}, {{forging_name, "x\n"}, {"ok", "k\n"}}, "", "file {ok}\nk\nprivate {}\n", "cfgfilter: newline in file name: " + forging_name + "\n", 1},
    {"newline_in_header_dir_gets_no_trailer", {"-f", "-p", "-d", "q\nr", "@/abs", "rel"}, {{"abs", "A\n"}, {"rel", "R\n"}}, "", "file {@/abs}\nA\nprivate {}\n", "cfgfilter: newline in file name: rel\n", 1},
    {"newline_in_name_without_f", {"-p", forging_name}, {{forging_name, "x\n"}}, "", "x\nprivate {}\n", "", 0},
    {"newline_in_header_dir", {"-f", "-d", "q\nr", "rel", "@/abs", "-"}, {{"rel", "R\n"}, {"abs", "A\n"}}, "S\n", "file {@/abs}\nA\nfile {[stdin]}\nS\n", "cfgfilter: newline in file name: rel\n", 1},
    {"brace_in_name_stays", {"-f", "a}b"}, {{"a}b", "x\n"}}, "", "file {a}b}\nx\n", "", 0},


    // Standard input.
    {"stdin_twice_reads_on", {"-f", "-p", "-", "-"}, {}, "a\nb\n", "file {[stdin]}\na\nb\nprivate {}\nfile {[stdin]}\nprivate {}\n", "", 0},
    {"stdin_after_overlong_line_reads_on", {"-", "-"}, {}, std::string(4100, 'x') + "\nnext\n", "xxx\nnext\n", "cfgfilter: file: [stdin] line: 1 longer than 4096 chars\n", 1},

    // The line limit: 4096 bytes with the newline.
    {"line_at_limit", {"f"}, {{"f", max_line + "y\n"}}, "", max_line + "y\n", "", 0},
    {"line_over_limit", {"f"}, {{"f", "a\n" + long_line + "after\n"}}, "", "a\n", "cfgfilter: file: f line: 2 longer than 4096 chars\n", 1},
    {"last_line_at_limit_without_newline", {"f"}, {{"f", std::string(4096, 'x')}}, "", std::string(4096, 'x'), "", 0},
    {"last_line_over_limit_without_newline", {"f"}, {{"f", std::string(4097, 'x')}}, "", "", "cfgfilter: file: f line: 1 longer than 4096 chars\n", 1},
    {"next_operand_after_overlong_line", {"-c", "f", "g"}, {{"f", long_line}, {"g", "g # c\n"}}, "", "g#\n", "cfgfilter: file: f line: 1 longer than 4096 chars\n", 1},
    {"record_at_limit", {"-n", "h", "f"}, {{"f", max_line + "y\n"}}, "", "h {" + max_line.substr(0, 4095) + "}\nh {y}\n", "", 0},
    {"record_over_limit", {"-n", "h", "f"}, {{"f", "a\n" + long_line + "after\n"}}, "", "h {a}\n", "cfgfilter: file: f line: 2 longer than 4096 chars\n", 1},
    {"last_record_at_limit_without_newline", {"-n", "h", "f"}, {{"f", std::string(4096, 'x')}}, "", "h {" + std::string(4096, 'x') + "}\n", "", 0},
    {"last_record_over_limit_without_newline", {"-n", "h", "f"}, {{"f", "a\n" + std::string(4097, 'x')}}, "", "h {a}\n", "cfgfilter: file: f line: 2 longer than 4096 chars\n", 1},

    // Inputs that cannot be opened or read.
    {"unopenable", {"missing", "ok"}, {{"ok", "k\n"}}, "", "k\n", "cfgfilter: unable to open file: missing\n", 1},
    {"directory", {"-f", "-p", "@"}, {}, "", "file {@}\nprivate {}\n", "cfgfilter: error in reading file: @ line: 0\n", 1},

    // Directives.
    {"screen_directives", {"-s", "f"}, {{"f", "delete {x}\nadjust {y}\nkeep\n"}}, "", "keep\n", "cfgfilter: bogus delete directive in file: f line: 1\ncfgfilter: bogus adjust directive in " "file: f line: 2\n", 1},
    {"screen_after_comment_stripping", {"-c", "-s", "-"}, {}, "delete {x} # old\ndelete # {x}\n", "\ndelete#\n", "cfgfilter: bogus delete directive in file: [stdin] line: 1\n", 1},
    {"blank_file_directive_plain", {"-F", "f"}, {{"f", "file {x}\nfile\n"}}, "", "        \nfile\n", "", 0},
    {"blanked_file_directive_writes_no_record", {"-F", "-n", "h", "f"}, {{"f", "file {x}\na\n"}}, "", "h {a}\n", "", 0},
    {"blanked_line_is_not_screened", {"-F", "-s", "f"}, {{"f", "file {x}\n"}}, "", "        \n", "", 0},
    // Each option does its own part only.
    {"screening_leaves_file_directives", {"-s", "f"}, {{"f", "file {x}\n"}}, "", "file {x}\n", "", 0},
    {"blanking_leaves_delete_directives", {"-F", "f"}, {{"f", "delete {x}\n"}}, "", "delete {x}\n", "", 0},

    // NUL and carriage return are ordinary bytes.
    {"nul_plain", {"f"}, {{"f", "a\0b\nc\0\n\0"s}}, "", "a\0b\nc\0\n\0"s, "", 0},
    {"nul_strip", {"-c", "f"}, {{"f", "a\0b # c\n"s}}, "", "a\0b#\n"s, "", 0},
    {"nul_records", {"-n", "h", "f"}, {{"f", "a\0 b\0\n"s}}, "", "h {a\0,b\0}\n"s, "", 0},
    {"nul_counts_towards_limit", {"f"}, {{"f", std::string(4096, 'x') + "\0\n"s}}, "", "", "cfgfilter: file: f line: 1 longer than 4096 chars\n", 1},
    {"cr_kept", {"-c", "f"}, {{"f", "a b \r\n# c\r\n"}}, "", "a b \r\n\n", "", 0},
    {"cr_in_records", {"-n", "h", "f"}, {{"f", "a b\r\n"}}, "", "h {a,b\r}\n", "", 0},

    // Named inputs are read into one buffer from its start, so the bytes past a short last line
    // are what an earlier input left there: here a "{" just past a last line that is only a
    // keyword, which is therefore no directive.
    {"keyword_at_end_before_stale_brace_s", {"-s", "f1", "f2"}, {{"f1", "123456{\n"}, {"f2", "delete"}}, "", "123456{\ndelete", "", 0},
    {"keyword_at_end_before_stale_brace_c_s", {"-c", "-s", "f1", "f2"}, {{"f1", "123456{\n"}, {"f2", "adjust"}}, "", "123456{\nadjust\n", "", 0},
    {"keyword_at_end_before_stale_brace_F", {"-F", "f1", "f2"}, {{"f1", "1234{\n"}, {"f2", "file"}}, "", "1234{\nfile", "", 0},
    {"keyword_at_end_before_stale_brace_c_F", {"-c", "-F", "f1", "f2"}, {{"f1", "1234{\n"}, {"f2", "file"}}, "", "1234{\nfile\n", "", 0},
    {"keyword_at_end_before_stale_brace_n_F", {"-F", "-n", "h", "f1", "f2"}, {{"f1", "1234{\n"}, {"f2", "file"}}, "", "h {1234{}\nh {file}\n", "", 0},

    // Bytes from 0x80 up are ordinary bytes, even those that differ from a newline, "#", a blank
    // or a list byte only in the high bit. The first line is read alone; the passes take the
    // rest, and the line numbers of the reports after them count their lines.
    {"high_bytes_screened", {"-s", "f"}, {{"f", high_bytes}}, "", high_bytes_kept, high_bytes_reports, 1},
    {"high_bytes_stripped_and_screened", {"-c", "-s", "f"}, {{"f", high_bytes}}, "", "k\na\x8A b#\n\xA0 \x89\nx\xA3y, \xAC\xFF (\xA8 \xA9)\n\n\x8A\n\n", high_bytes_reports, 1},
    {"high_bytes_records", {"-n", "h", "f"}, {{"f", high_bytes}}, "", "h {k}\nh {a\x8A,b#}\nh {\xA0,\x89}\nh {x\xA3y,\xAC\xFF(\xA8\xA9)}\nh {delete,{x}}\nh {\x8A}\nh {adjust,{}\n", "", 0},
};
// clang-format on

// Standard output into a file of the working directory, opened as the shell opens it, maybe
// standard input from one too; `out` is what the file holds after the run.
struct output_file_case : named_case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> files;
    std::string out;
    std::string err;
    int status;
    stdout_kind sink;
    std::string output_file;
    std::string input_file; // when not empty, standard input
    stdin_kind in = stdin_kind::file;
};

// An input that is the output file is not read when it holds bytes at or after where it would
// be read from, or when the output appends to it: it could read back what is written.
// clang-format off
const output_file_case output_file_cases[] = {
    {"self_append_refused", {"big"}, {{"big", big}}, big, refused_big, 1, stdout_kind::file_append, "big", ""},
    {"self_append_records_as_unopenable", {"-f", "-p", "big", "a"}, {{"big", big}, {"a", "A\n"}}, big + "file {big}\nprivate {}\nfile {a}\nA\nprivate {}\n", refused_big, 1, stdout_kind::file_append, "big", ""},
    {"self_append_records", {"-n", "h", "big"}, {{"big", big}}, big, refused_big, 1, stdout_kind::file_append, "big", ""},
    {"self_append_from_stdin", {"-c", "-"}, {{"big", big}}, big, "cfgfilter: input file is output file: [stdin]\n", 1, stdout_kind::file_append, "big", "big"},
    {"read_write_before_the_end", {"a", "big"}, {{"big", big}, {"a", "A\n"}}, "A\n" + big.substr(2), refused_big, 1, stdout_kind::file_read_write, "big", ""},
    {"truncated_output_reads_as_empty", {"big"}, {{"big", big}}, "", "", 0, stdout_kind::file_truncate, "big", ""},
    {"emptied_output_with_records", {"-f", "-p", "big"}, {{"big", big}}, "file {big}\nprivate {}\n", "", 0, stdout_kind::file_truncate, "big", ""},
    {"later_operand_is_the_emptied_output", {"g", "f"}, {{"g", big}, {"f", "old\n"}}, big, "cfgfilter: input file is output file: f\n", 1, stdout_kind::file_truncate, "f", ""},
    {"stdin_is_the_emptied_output", {"g", "-"}, {{"g", big}, {"h", "old\n"}}, big, "cfgfilter: input file is output file: [stdin]\n", 1, stdout_kind::file_truncate, "h", "h"},
    {"read_write_at_the_end", {"big"}, {{"big", big}}, big, refused_big, 1, stdout_kind::file_read_write_at_end, "big", ""},
    {"self_append_to_an_empty_file", {"-f", "e"}, {{"e", ""}}, "file {e}\n", "cfgfilter: input file is output file: e\n", 1, stdout_kind::file_append, "e", ""},
    // Standard input read to its end has nothing left to read back.
    {"stdin_at_its_end_is_read", {"-f", "-"}, {{"big", big}}, big + "file {[stdin]}\n", "", 0, stdout_kind::file_read_write_at_end, "big", "big", stdin_kind::file_at_end},
    {"append_to_another_file", {"-p", "big", "a"}, {{"big", big}, {"a", "A\n"}, {"log", "old\n"}}, "old\n" + big + "private {}\nA\nprivate {}\n", "", 0, stdout_kind::file_append, "log", ""},
};
// clang-format on

std::string with_directory(std::string text, const std::string &directory)
{
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        text.replace(at, 1, directory);
        at += directory.size();
    }
    return text;
}

// A fresh working directory holding the files.
std::string directory_with(const std::map<std::string, std::string> &files)
{
    std::string directory = make_test_directory();
    for (const auto &[name, contents] : files) {
        write_file(directory + "/" += name, contents);
    }
    return directory;
}

class cli : public testing::TestWithParam<cli_case> {};

TEST_P(cli, case)
{
    const cli_case &c = GetParam();
    const std::string directory = directory_with(c.files);
    std::vector<std::string> arguments;
    for (const std::string &argument : c.arguments) {
        arguments.push_back(with_directory(argument, directory));
    }
    run_options options;
    options.input = c.input;
    options.directory = directory;
    const run_result result = run_cfgfilter(arguments, options);
    EXPECT_EQ(escaped(result.out), escaped(with_directory(c.out, directory)));
    EXPECT_EQ(escaped(result.err), escaped(with_directory(c.err, directory)));
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, cli, testing::ValuesIn(cli_cases), case_name());

class output_file : public testing::TestWithParam<output_file_case> {};

TEST_P(output_file, case)
{
    const output_file_case &c = GetParam();
    const std::string directory = directory_with(c.files);
    run_options options;
    options.directory = directory;
    options.out = c.sink;
    options.output_file = c.output_file;
    if (!c.input_file.empty()) {
        options.in = c.in;
        options.input_file = c.input_file;
    }
    const run_result result = run_cfgfilter(c.arguments, options);
    EXPECT_EQ(result.out, "");
    // Large: compared whole, without a listing of the differences.
    const std::string written = read_file(directory + "/" + c.output_file);
    EXPECT_EQ(written.size(), c.out.size());
    EXPECT_TRUE(written == c.out) << "the output file differs";
    EXPECT_EQ(escaped(result.err), escaped(c.err));
    EXPECT_EQ(result.exit_code(), c.status);
}

INSTANTIATE_TEST_SUITE_P(table, output_file, testing::ValuesIn(output_file_cases), case_name());

// Lines of a configuration file whose comments -c strips, and what it makes of them: more than
// the output buffer holds, so that output read back as input would always be flushed into the
// file being read before its end is reached.
struct stripped_file {
    std::string text;
    std::string stripped;
};

stripped_file commented_hosts(const std::string &prefix)
{
    stripped_file file;
    for (int i = 0; file.stripped.size() < 100000; i++) {
        const std::string host = prefix + std::to_string(i) + " alpha beta gamma";
        file.text += host + "   # note\n";
        file.stripped += host + "#\n";
    }
    return file;
}

// Run a second time, "cfgfilter -c *.conf > all.conf" finds its own output among its inputs,
// emptied by the shell and then written into with the inputs before it. The limit on the size
// of a file turns reading it back, which would fill the disk, into a quick failure.
TEST(shell_redirection, glob_rerun_into_its_own_output)
{
    run_options options;
    options.directory = make_test_directory();
    options.environment = {"LC_ALL=C"}; // all.conf sorts between a.conf and b.conf
    std::string expected;
    for (const std::string name : {"a", "b", "c"}) {
        const stripped_file file = commented_hosts(name);
        write_file(options.directory + "/" + name + ".conf", file.text);
        expected += file.stripped;
    }
    const std::string script =
        "ulimit -f 16384 && exec $CFGFILTER_TEST_WRAPPER cfgfilter -c *.conf > all.conf";
    const std::string output = options.directory + "/all.conf";

    const run_result first = run_shell_script(script, options);
    EXPECT_EQ(escaped(first.err), "");
    ASSERT_EQ(first.exit_code(), 0);
    const std::string after_first = read_file(output);
    ASSERT_TRUE(after_first == expected) << "the first run wrote " << after_first.size()
                                         << " bytes, not the " << expected.size() << " expected";

    const run_result second = run_shell_script(script, options);
    EXPECT_EQ(escaped(second.err), escaped("cfgfilter: input file is output file: all.conf\n"));
    EXPECT_EQ(second.exit_code(), 1);
    const std::string after_second = read_file(output);
    EXPECT_EQ(after_second.size(), after_first.size());
    EXPECT_TRUE(after_second == after_first) << "the second run wrote another output";
}

} // namespace
