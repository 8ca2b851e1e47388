// The scan of plain copying, and of -s and -F without -c, in every kernel the build has and
// this processor runs, against the model of the stages: every line the scan calls unchanged
// must come out of the stages byte for byte as it went in, and it must hand out whole lines
// only, within the line limit.

#include "pipeline/kernel.h"
#include "tests/kernels.h"
#include "tests/line_limit.h"
#include "tests/pass_samples.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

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
            EXPECT_EQ(staged(line, rules).out, line) << "changed by the stages: " << line;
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
    for (const size_t long_length :
         {size_t{130}, size_t{300}, MAX_LINE_LENGTH, MAX_LINE_LENGTH + 1}) {
        std::string text;
        size_t lines = 0;
        while (text.size() < 60000) {
            for (int i = 0; i < 50; i++, lines++) {
                text += "ab\n";
            }
            text += line_of(long_length, 'L');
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

// `before` bytes and a newline: one line, but for a newline in place of every byte at a multiple
// of half the limit, so that no line of it comes near the limit.
std::string head_of(size_t before)
{
    std::string head;
    for (size_t at = 1; at <= before; at++) {
        head += at % (MAX_LINE_LENGTH / 2) == 0 ? '\n' : 'h';
    }
    return before > 0 ? head + "\n" : head;
}

// The limit holds inside a run: a line of MAX_LINE_LENGTH bytes with its newline passes, one
// byte more stops the run before it. The line before it moves where it ends all over a block and
// across the ends of the groups of blocks that a scan may count together.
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
                const std::string head = head_of(before);
                const std::string at_limit = head + line_of(MAX_LINE_LENGTH, 'x') + "next\n";
                const std::string limit_input = with_room(at_limit);
                line_scan scan =
                    scan_start(limit_input.data(), at_limit.size(), rules.directives());
                EXPECT_EQ(passes->scan(scan).unchanged_length, at_limit.size());

                const std::string over = head + line_of(MAX_LINE_LENGTH + 1, 'x') + "next\n";
                const std::string over_input = with_room(over);
                scan = scan_start(over_input.data(), over.size(), rules.directives());
                const scan_step step = passes->scan(scan);
                EXPECT_EQ(step.unchanged_length, head.size()) << "lines before: " << before;
                EXPECT_EQ(step.next_line_length, 0U);
            }
        }
    }
}

} // namespace
