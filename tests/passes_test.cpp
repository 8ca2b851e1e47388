// The passes of plain copying and of -c, in every kernel the build has and this processor runs,
// against the line transforms: every line the scan calls unchanged must come out of the stages
// byte for byte as it went in, every line the strip pass takes must come out as the stages
// write it, and both must hand out whole lines only.

#include "pipeline/diagnostics.h"
#include "pipeline/kernel.h"
#include "tests/kernels.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// The stages a test runs: comment stripping (the strip pass) or not (the scan), and the
// directive rules.
struct stage_rules {
    bool strip_comments;
    bool blank_file_directives;
    bool screen_directives;

    directive_rules directives() const
    {
        return {blank_file_directives, screen_directives};
    }
};

std::vector<stage_rules> all_rules(bool strip_comments)
{
    std::vector<stage_rules> rules;
    for (unsigned bits = 0; bits < 4; bits++) {
        rules.push_back({strip_comments, (bits & 1U) != 0, (bits & 2U) != 0});
    }
    return rules;
}

std::string describe(const kernel &passes, const stage_rules &rules)
{
    return passes.name + ", strip "s + (rules.strip_comments ? "on" : "off") + ", blank " +
           (rules.blank_file_directives ? "on" : "off") + ", screen " +
           (rules.screen_directives ? "on" : "off");
}

// What the pipeline writes for the line in the line form these rules select.
std::string staged(std::string line, const stage_rules &rules)
{
    size_t length = line.size();
    if (rules.strip_comments) {
        length = strip_comment(line.data(), length);
    }
    if (rules.blank_file_directives) {
        length = blank_file_directive(line.data(), length);
    }
    if (rules.screen_directives) { // its diagnostics go to the capture of the caller
        length = reject_bogus_directive("test", 1, line.data(), length);
    }
    line.resize(length);
    return rules.strip_comments ? line + "\n" : line;
}

// Lines of every kind that the rules care about, and lengths around the block size and the
// line limit.
const std::vector<std::string> &sample_lines()
{
    static const std::vector<std::string> lines = {
        "a b, c\n",
        "\n",
        "x # c\n",
        "# c\n",
        "   # c\n",
        "a \n",
        "a\t\n",
        " \t\n",
        "a \r\n",
        "file {x}\n",
        "file\t{\n",
        "filex {\n",
        "fil\n",
        "f\n",
        "delete {x}\n",
        "delete{\n",
        "deletex {\n",
        "adjust {y}\n",
        "adjust\n",
        "ad\n",
        "d\n",
        "a\0b\n"s,
        "\0#\n"s,
        // Bytes from 0x80 up, each the byte of a rule with its high bit set, beside that byte.
        "\x8A\n",
        "a\x8A b\x8A\x8A\n",
        "a\xA3# c\n",
        "\xA3 x\n",
        "\xA0 \n",
        "x \xA0\n",
        "\x89\t\n",
        "\xFF,\xAC\xA8(\xA9)\n",
        "\xE6ile {x}\n",
        "file \xFB\n",
        "del\xE5te {x}\n",
        "adj\xF5st {\n",
        std::string(63, '\x8A') + "\n",
        std::string(70, '\xA0') + " \n",
        std::string(63, 'w') + "\n",
        std::string(64, 'w') + "\n",
        std::string(200, 'w') + "\n",
        std::string(4095, 'L') + "\n",
        std::string(4096, 'L') + "\n",
        std::string(4000, ' ') + "\n",
    };
    return lines;
}

std::string random_text(std::mt19937 &random, size_t lines)
{
    std::uniform_int_distribution<size_t> pick(0, sample_lines().size() - 1);
    std::uniform_int_distribution<int> common(0, 2);
    std::string text;
    for (size_t i = 0; i < lines; i++) {
        // Two lines in three are plain ones, as in real files, so that runs get long.
        text += common(random) != 0 ? "item, item2 (g h)\n"s : sample_lines()[pick(random)];
    }
    return text;
}

// Splits whole lines, each with its newline.
std::vector<std::string> split_lines(const std::string &bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t newline = bytes.find('\n', start);
        const size_t end = newline == std::string::npos ? bytes.size() : newline + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The text with the room a pass may read past it, which holds lines of every kind, so that a
// pass which reads them as input goes wrong.
std::string with_room(const std::string &text)
{
    return text + "\n# x \nfile {\n\t\n"s + std::string(PASS_OVERRUN, ' ');
}

// Walks a scan over the text and checks each step; returns where the scan stopped.
size_t check_scan(const std::string &text, const stage_rules &rules, const kernel &passes)
{
    const std::string input = with_room(text);
    line_scan scan = scan_start(input.data(), text.size(), rules.directives());
    size_t at = 0;
    for (;;) {
        const scan_step step = passes.scan(scan);
        const std::vector<std::string> lines = split_lines(text.substr(at, step.unchanged_length));
        EXPECT_EQ(lines.size(), step.lines);
        for (const std::string &line : lines) {
            EXPECT_EQ(line.back(), '\n') << "a run ends inside a line";
            EXPECT_LE(line.size(), MAX_LINE_LENGTH);
            EXPECT_EQ(staged(line, rules), line) << "changed by the stages: " << line;
        }
        at += step.unchanged_length;
        if (step.next_line_length == 0) {
            return at;
        }
        const std::string changed = text.substr(at, step.next_line_length);
        EXPECT_EQ(changed.find('\n'), changed.size() - 1) << "not one whole line";
        EXPECT_LE(changed.size(), MAX_LINE_LENGTH);
        at += step.next_line_length;
        if (testing::Test::HasFailure()) {
            return at;
        }
    }
}

TEST(unchanged_lines, random_text_keeps_every_line_as_the_stages_would)
{
    std::mt19937 random(7);
    testing::internal::CaptureStderr();
    for (const stage_rules &rules : all_rules(false)) {
        for (int round = 0; round < 40; round++) {
            std::string text = random_text(random, 300);
            // A scan stops only at what read_line() must decide: a line without its newline,
            // an over-long line, or a changed line it did not see whole. Start it again from
            // there past that line, as the pipeline does.
            for (const kernel *passes : kernels_here()) {
                SCOPED_TRACE(describe(*passes, rules));
                size_t at = 0;
                while (at < text.size() && !testing::Test::HasFailure()) {
                    at += check_scan(text.substr(at), rules, *passes);
                    const size_t newline = text.find('\n', at);
                    at = newline == std::string::npos ? text.size() : newline + 1;
                }
            }
        }
    }
    (void)testing::internal::GetCapturedStderr();
}

// With nothing to change, a scan takes every whole line in one step, however the lines fall
// on the blocks, and leaves the unfinished last line.
TEST(unchanged_lines, takes_all_whole_lines_of_plain_text)
{
    for (size_t line_length = 1; line_length <= 130; line_length++) {
        const std::string line = std::string(line_length - 1, 'v') + "\n";
        std::string text;
        while (text.size() < 1000) {
            text += line;
        }
        const size_t lines = text.size() / line_length;
        text += "tail";
        const std::string input = with_room(text);
        for (const stage_rules &rules : all_rules(false)) {
            for (const kernel *passes : kernels_here()) {
                line_scan scan = scan_start(input.data(), text.size(), rules.directives());
                const scan_step step = passes->scan(scan);
                EXPECT_EQ(step.unchanged_length, lines * line_length) << describe(*passes, rules);
                EXPECT_EQ(step.lines, lines);
                EXPECT_EQ(step.next_line_length, 0U);
            }
        }
    }
}

// Line counts must hold over long runs of the shortest lines, which give the counters of a
// vector scan the most to count, and whatever the line in progress at the end.
TEST(unchanged_lines, counts_every_line_of_long_runs_of_short_lines)
{
    const directive_rules plain = {false, false};
    for (size_t line_length = 1; line_length <= 3; line_length++) {
        for (const char *tail : {"", "t", "long tail without its newline"}) {
            const std::string line = std::string(line_length - 1, 's') + "\n";
            std::string text;
            while (text.size() < 40000) {
                text += line;
            }
            const size_t lines = text.size() / line_length;
            const size_t whole = text.size();
            text += tail;
            const std::string input = with_room(text);
            for (const kernel *passes : kernels_here()) {
                line_scan scan = scan_start(input.data(), text.size(), plain);
                const scan_step step = passes->scan(scan);
                EXPECT_EQ(step.lines, lines) << passes->name << ", lines of " << line_length;
                EXPECT_EQ(step.unchanged_length, whole);
            }
        }
    }
}

// A long line now and then sends a vector scan to the byte-exact way and back: the count and
// the limit must come out the same.
TEST(unchanged_lines, counts_lines_across_long_lines_among_short_ones)
{
    const directive_rules plain = {false, false};
    for (const size_t long_length : {130, 300, 4096, 4097}) {
        std::string text;
        size_t lines = 0;
        while (text.size() < 60000) {
            for (int i = 0; i < 50; i++, lines++) {
                text += "ab\n";
            }
            text += std::string(long_length - 1, 'L') + "\n";
            lines++;
        }
        const std::string input = with_room(text);
        for (const kernel *passes : kernels_here()) {
            SCOPED_TRACE(passes->name);
            line_scan scan = scan_start(input.data(), text.size(), plain);
            const scan_step step = passes->scan(scan);
            if (long_length <= MAX_LINE_LENGTH) {
                EXPECT_EQ(step.lines, lines) << "long lines of " << long_length;
                EXPECT_EQ(step.unchanged_length, text.size());
            } else {
                EXPECT_EQ(step.lines, 50U) << "stops before the first over-long line";
                EXPECT_EQ(step.unchanged_length, 150U);
            }
        }
    }
}

// The limit holds inside a run: a line of 4096 bytes with its newline passes, one byte more
// stops the run before it. The line before it moves where it ends all over a block and across
// the ends of the groups of blocks that a scan may count together.
TEST(unchanged_lines, stops_before_an_overlong_line)
{
    std::vector<size_t> befores;
    for (const auto &[from, to] : {std::pair<size_t, size_t>{0, 70}, {440, 580}, {950, 1090}}) {
        for (size_t before = from; before < to; before++) {
            befores.push_back(before);
        }
    }
    for (const size_t before : befores) {
        for (const stage_rules &rules : all_rules(false)) {
            for (const kernel *passes : kernels_here()) {
                SCOPED_TRACE(describe(*passes, rules));
                const std::string head = std::string(before, 'h') + (before > 0 ? "\n" : "");
                const std::string at_limit = head + std::string(4095, 'x') + "\n" + "next\n";
                const std::string limit_input = with_room(at_limit);
                line_scan scan =
                    scan_start(limit_input.data(), at_limit.size(), rules.directives());
                EXPECT_EQ(passes->scan(scan).unchanged_length, at_limit.size());

                const std::string over = head + std::string(4096, 'x') + "\nnext\n";
                const std::string over_input = with_room(over);
                scan = scan_start(over_input.data(), over.size(), rules.directives());
                const scan_step step = passes->scan(scan);
                EXPECT_EQ(step.unchanged_length, head.size()) << "lines before: " << before;
                EXPECT_EQ(step.next_line_length, 0U);
            }
        }
    }
}

// A line that the strip pass may leave to read_line(): one it cannot see whole, an over-long
// one, or one that opens a directive to reject, whose diagnostic only read_line()'s way
// writes. A line to blank, or one that only begins like a directive, the pass must take.
bool may_stop_before(const std::string &line, const stage_rules &rules)
{
    if (line.back() != '\n' || line.size() > MAX_LINE_LENGTH) {
        return true;
    }
    return rules.screen_directives &&
           opened_directive(line.data(), line.size(), directive_action::reject) != nullptr;
}

// Strips the text pass by pass as the pipeline does, stepping over each line a pass stops
// before, and checks every line a pass takes against all the stages the rules switch on: a
// directive that a pass took for an ordinary line comes out unblanked, or unreported.
void check_strip(const std::string &text, const stage_rules &rules, const kernel &passes)
{
    // The reports of the stages on the lines the passes took, which must be none: a pass cannot
    // report, so it has to leave such a line to read_line().
    testing::internal::CaptureStderr();
    size_t at = 0;
    while (at < text.size() && !testing::Test::HasFailure()) {
        const std::string input = with_room(text.substr(at));
        std::string out(input.size() + PASS_OVERRUN, '\0');
        const stripped_run run =
            passes.strip(input.data(), text.size() - at, out.data(), rules.directives());
        const std::vector<std::string> lines = split_lines(text.substr(at, run.taken));
        std::string expected;
        for (const std::string &line : lines) {
            EXPECT_EQ(line.back(), '\n') << "a pass ends inside a line";
            EXPECT_LE(line.size(), MAX_LINE_LENGTH);
            expected += staged(line, rules);
        }
        EXPECT_EQ(lines.size(), run.lines);
        EXPECT_EQ(out.substr(0, run.written), expected) << describe(passes, rules);
        at += run.taken;
        if (at < text.size()) {
            const size_t newline = text.find('\n', at);
            const size_t end = newline == std::string::npos ? text.size() : newline + 1;
            EXPECT_TRUE(may_stop_before(text.substr(at, end - at), rules))
                << "stopped before: " << text.substr(at, end - at);
            // Short of a line for read_line(), a pass ends only at the last bytes, which
            // have no newline.
            EXPECT_TRUE(run.stalled || newline == std::string::npos)
                << "stopped, not stalled, before: " << text.substr(at, end - at);
            at = end;
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "")
        << describe(passes, rules) << ": took a line that the stages reject";
}

TEST(stripped_lines, random_text_comes_out_as_the_stages_write_it)
{
    std::mt19937 random(5);
    for (const stage_rules &rules : all_rules(true)) {
        for (int round = 0; round < 40; round++) {
            const std::string text = random_text(random, 300);
            for (const kernel *passes : kernels_here()) {
                check_strip(text, rules, *passes);
            }
        }
    }
}

// A line of a head, `count` bytes of `fill` and a tail.
std::string filled_line(const char *head, size_t count, char fill, const char *tail)
{
    std::string bytes = head;
    bytes.append(count, fill);
    return bytes.append(tail);
}

// Checks the lines in a row after a line of each length up to `offsets`, so that every byte of
// theirs falls on every place of a block, under every set of rules.
void check_strip_at_every_offset(const std::vector<std::string> &lines, size_t offsets)
{
    for (size_t offset = 0; offset < offsets; offset++) {
        std::string text = std::string(offset, 'p') + "\n";
        for (const std::string &line : lines) {
            text += line;
        }
        text += "last\n";
        for (const stage_rules &rules : all_rules(true)) {
            for (const kernel *passes : kernels_here()) {
                check_strip(text, rules, *passes);
            }
        }
    }
}

// Cuts that fall on the edges of the 64-byte blocks: blanks and comments that begin in one
// block and end in the next, or several blocks on.
TEST(stripped_lines, cuts_across_blocks)
{
    check_strip_at_every_offset(
        {
            filled_line("a", 70, ' ', "\n"),
            filled_line("", 130, '\t', "# c\n"),
            filled_line("text", 60, ' ', "\t# c\n"),
            filled_line("x\t# ", 150, 'c', "\n"),
            filled_line("#", 200, ' ', "\n"),
            filled_line("x #", 0, ' ', "\n"),
            filled_line("x\t", 0, ' ', "\n"),
            filled_line("file {", 62, ' ', "}\n"),
            filled_line("delete {", 60, ' ', "}\n"),
            filled_line("adjust", 1, '\t', "{ # c\n"),
        },
        140);
}

// What a block cannot settle alone, for the block after it to settle: a run of blanks up to
// its end, which the next block's first byte keeps or drops, all-blank blocks in between, the
// blank that leads a marker when the "#" begins the next block, a "#" in the first column at
// a block start, a comment over several blocks, with a "#" at a block start inside it, and
// directive lines whose "{" lies in a later block than their start.
TEST(stripped_lines, settles_what_a_block_edge_divides)
{
    check_strip_at_every_offset(
        {
            filled_line("x", 3, ' ', "\n"),          filled_line("x", 3, '\t', "# c\n"),
            filled_line("x", 3, ' ', "y\n"),         filled_line("", 3, ' ', "# c\n"),
            filled_line("", 2, '\t', "#\n"),         filled_line("", 130, ' ', "\n"),
            filled_line("", 130, '\t', "# c\n"),     filled_line("x", 130, ' ', "y z\n"),
            filled_line("x", 130, ' ', "#\n"),       filled_line("#", 0, ' ', "\n"),
            filled_line("x #", 140, 'c', " \n"),     filled_line("x #", 140, '#', " y\n"),
            filled_line("", 100, '#', "\n"),         filled_line("file", 66, ' ', "{x}  # c\n"),
            filled_line("file {", 66, 'x', "}\t\n"), filled_line("file\t", 3, '\t', "{\n"),
            filled_line("delete", 66, ' ', "{x}\n"), filled_line("adjust {", 70, ' ', "}\n"),
            filled_line("filex", 66, ' ', "{\n"),    filled_line("fil", 0, ' ', "e {\n"),
        },
        130);
}

// The strip pass decides a directive on the line as it stands, and gives the rule the bytes up
// to the end of its input rather than up to the line's newline: both come to the same as the
// line stages, which decide on the line stripped of its comment, as the keyword, the blanks
// and the "{" come before any "#", and the rule looks no further than them.
TEST(stripped_lines, directive_rule_is_the_same_on_the_line_and_the_line_stripped)
{
    std::vector<std::string> lines = sample_lines();
    for (const char *line : {"file #{\n", "file{#\n", "file  # {\n", "delete \t{ # c\n",
                             "adjust#{\n", "file\t\n", "file {x} # c\n", "#file {\n"}) {
        lines.emplace_back(line);
    }
    const std::string after = "file {\ndelete {\n";
    for (const std::string &line : lines) {
        std::string stripped = line;
        stripped.resize(strip_comment(stripped.data(), stripped.size()));
        const std::string followed = line + after;
        for (const directive_action action : {directive_action::blank, directive_action::reject}) {
            const directive *on_stripped =
                opened_directive(stripped.data(), stripped.size(), action);
            EXPECT_EQ(opened_directive(line.data(), line.size(), action), on_stripped)
                << "line: " << line;
            EXPECT_EQ(opened_directive(followed.data(), followed.size(), action), on_stripped)
                << "line: " << line;
        }
    }
}

} // namespace
