// The strip pass of -c, with -s and -F screening, in every kernel the build has and this
// processor runs, against the model of the stages: every line the pass takes must come out as
// the stages write it, must be whole, and must be one the stages do not report, but for a line
// to reject that ends the run, which the pass takes without writing it and names for the caller
// to report and write.

#include "pipeline/kernel.h"
#include "tests/kernels.h"
#include "tests/pass_samples.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A line that the strip pass may leave to read_line(): one it cannot see whole, or an over-long
// one. A line to reject that it sees whole, a line to blank, and one that only begins like a
// directive, the pass must take.
bool may_stop_before(const std::string &line)
{
    return line.back() != '\n' || line.size() > MAX_LINE_LENGTH;
}

// Strips the text pass by pass as the pipeline does, stepping over each line a pass stops
// before, and checks every line a pass takes against all the stages the rules switch on: a
// directive that a pass took for an ordinary line comes out unblanked, or unreported.
void check_strip(const std::string &text, const stage_rules &rules, const kernel &passes)
{
    // The reports of the stages on the lines the passes took, which must be none but those of
    // the lines to reject that end runs, which a pass names for its caller to report.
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
            if (run.rejected != nullptr && &line == &lines.back()) {
                EXPECT_EQ(staged_line.err, model::line_diagnostic(run.rejected->report, "test", 1))
                    << "names the wrong directive, or one that is not rejected: " << line;
                // Not written by the pass: the caller writes it after its report, as a newline,
                // which is what the stages make of it.
                ASSERT_EQ(staged_line.out, "\n")
                    << "the stages write a rejected line otherwise: " << line;
            } else {
                expected += staged_line.out;
                reports += staged_line.err;
            }
        }
        EXPECT_TRUE(run.rejected == nullptr || !lines.empty()) << "names a line it did not take";
        EXPECT_EQ(lines.size(), run.lines);
        EXPECT_EQ(out.substr(0, run.written), expected) << describe(passes, rules);
        at += run.taken;
        // A run that ends with a line to reject goes on with the next run, as in the pipeline.
        if (at < text.size() && run.rejected == nullptr) {
            const size_t newline = text.find('\n', at);
            const size_t end = newline == std::string::npos ? text.size() : newline + 1;
            EXPECT_TRUE(may_stop_before(text.substr(at, end - at)))
                << "stopped before: " << text.substr(at, end - at);
            // Short of a line for read_line(), a pass ends only at the last bytes, which
            // have no newline.
            EXPECT_TRUE(run.stalled || newline == std::string::npos)
                << "stopped, not stalled, before: " << text.substr(at, end - at);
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

// A line to reject is taken by the pass only within the line limit: one byte over it, the line
// is over-long, which read_line()'s way reports instead, ending the input.
TEST(stripped_lines, line_to_reject_over_the_limit_is_left_to_read_line)
{
    for (const size_t length : {MAX_LINE_LENGTH, MAX_LINE_LENGTH + 1}) {
        for (size_t offset = 0; offset < BLOCK_SIZE + 2; offset++) {
            const std::string text = std::string(offset, 'p') + "\n" +
                                     filled_line("delete {", length - 10, 'x', "}\n") + "last\n";
            for (const stage_rules &rules : all_rules(true)) {
                for (const kernel *passes : kernels_here()) {
                    check_strip(text, rules, *passes);
                }
            }
        }
    }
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
