// The strip pass of -c, with -s and -F screening, in every kernel the build has and this
// processor runs, against the model of the stages: every line the pass takes must come out as
// the stages write it, must be one the stages neither reject nor report, and must be whole.

#include "pipeline/kernel.h"
#include "tests/kernels.h"
#include "tests/pass_samples.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A line that the strip pass may leave to read_line(): one it cannot see whole, an over-long
// one, or one that may open a directive the rules act on, which it tells by the first
// KEYWORD_PREFIX bytes of the keyword, or by the first byte where fewer bytes remain.
bool may_stop_before(const std::string &line, size_t remaining, const stage_rules &rules)
{
    if (line.back() != '\n' || line.size() > MAX_LINE_LENGTH) {
        return true;
    }
    for (const directive &each : DIRECTIVES) {
        const bool acted_on = each.action == directive_action::blank ? rules.blank_file_directives
                                                                     : rules.screen_directives;
        const std::string_view prefix = each.keyword.substr(0, KEYWORD_PREFIX);
        if (acted_on && (line.starts_with(prefix) ||
                         (remaining < KEYWORD_PREFIX && line[0] == each.keyword[0]))) {
            return true;
        }
    }
    return false;
}

// Strips the text pass by pass as the pipeline does, stepping over each line a pass stops
// before, and checks every line a pass takes against all the stages the rules switch on: a
// directive that a pass took for an ordinary line comes out unblanked, or unreported.
void check_strip(const std::string &text, const stage_rules &rules, const kernel &passes)
{
    // The reports of the stages on the lines the passes took, which must be none: a pass cannot
    // report, so it has to leave such a line to read_line().
    std::string reports;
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
            const model::outcome staged_line = staged(line, rules);
            expected += staged_line.out;
            reports += staged_line.err;
        }
        EXPECT_EQ(lines.size(), run.lines);
        EXPECT_EQ(out.substr(0, run.written), expected) << describe(passes, rules);
        at += run.taken;
        if (at < text.size()) {
            const size_t newline = text.find('\n', at);
            const size_t end = newline == std::string::npos ? text.size() : newline + 1;
            EXPECT_TRUE(may_stop_before(text.substr(at, end - at), text.size() - at, rules))
                << "stopped before: " << text.substr(at, end - at);
            at = end;
        }
    }
    EXPECT_EQ(reports, "") << describe(passes, rules) << ": took a line that the stages reject";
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

// Cuts that fall on the edges of the 64-byte blocks: blanks and comments that begin in one
// block and end in the next, or several blocks on.
TEST(stripped_lines, cuts_across_blocks)
{
    const auto line = [](const char *head, size_t count, char fill, const char *tail) {
        std::string bytes = head;
        bytes.append(count, fill);
        return bytes.append(tail);
    };
    const std::vector<std::string> lines = {
        line("a", 70, ' ', "\n"),         line("", 130, '\t', "# c\n"),
        line("text", 60, ' ', "\t# c\n"), line("x\t# ", 150, 'c', "\n"),
        line("#", 200, ' ', "\n"),        line("x #", 0, ' ', "\n"),
        line("x\t", 0, ' ', "\n"),        line("file {", 62, ' ', "}\n"),
        line("delete {", 60, ' ', "}\n"), line("adjust", 1, '\t', "{ # c\n"),
    };
    for (size_t offset = 0; offset < 140; offset++) {
        std::string text = std::string(offset, 'p') + "\n";
        for (const std::string &line : lines) {
            text += line;
        }
        for (const stage_rules &rules : all_rules(true)) {
            for (const kernel *passes : kernels_here()) {
                check_strip(text, rules, *passes);
            }
        }
    }
}

} // namespace
