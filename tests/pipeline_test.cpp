// The stages and the output forms of each input, through the built program: the three output
// forms, the directives that -s rejects and -F blanks, NUL, carriage return and bytes from 0x80
// up as ordinary bytes, and keywords at the end of what was read.

#include "cli_case.h"
#include "line_limit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

const std::string three_lines = "a b\n# c\nx # y\n";
const std::string high_bytes =
    "k\na\x8A b # c\n\xA0 \x89\t\nx\xA3y, \xAC\xFF (\xA8 \xA9)\ndelete {x}\n\x8A\nadjust {\n";
const std::string high_bytes_kept =
    "k\na\x8A b # c\n\xA0 \x89\t\nx\xA3y, \xAC\xFF (\xA8 \xA9)\n\x8A\n";
const std::string high_bytes_reports = "cfgfilter: bogus delete directive in file: f line: 5\n"
                                       "cfgfilter: bogus adjust directive in file: f line: 7\n";

// clang-format off
const cli_case pipeline_cases[] = {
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
    {"nul_counts_towards_limit", {"f"}, {{"f", std::string(MAX_LINE_LENGTH - 1, 'x') + "\0\n"s}}, "", "", over_long_report("f", 1), 1},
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

INSTANTIATE_TEST_SUITE_P(pipeline, cli, testing::ValuesIn(pipeline_cases), case_name());

} // namespace
