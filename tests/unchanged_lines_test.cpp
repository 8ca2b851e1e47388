// The scan that lets runs of lines bypass the stages: every line it calls unchanged must come
// out of the stages byte for byte as it went in, and it must hand out whole lines only.

#include "pipeline/diagnostics.h"
#include "pipeline/reader.h"
#include "pipeline/stripped_lines.h"
#include "pipeline/unchanged_lines.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<unchanged_rules> all_rules()
{
    std::vector<unchanged_rules> rules;
    for (unsigned bits = 0; bits < 8; bits++) {
        rules.push_back({(bits & 1U) != 0, (bits & 2U) != 0, (bits & 4U) != 0});
    }
    return rules;
}

std::string describe(const unchanged_rules &rules)
{
    return "strip "s + (rules.strip_comments ? "on" : "off") + ", blank " +
           (rules.blank_file_directives ? "on" : "off") + ", screen " +
           (rules.screen_directives ? "on" : "off");
}

// What the pipeline writes for the line in the line form these rules select.
std::string staged(std::string line, const unchanged_rules &rules)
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

// Both ways of scanning, where the machine has two.
using scan_function = scan_step (*)(line_scan &);
const scan_function scan_functions[] = {scan_next, scan_next_baseline};

// Walks a scan over the text and checks each step; returns where the scan stopped.
size_t check_scan(const std::string &text, const unchanged_rules &rules, scan_function next)
{
    line_scan scan = scan_start(text.data(), text.size(), rules);
    size_t at = 0;
    for (;;) {
        const scan_step step = next(scan);
        const std::vector<std::string> lines = split_lines(text.substr(at, step.unchanged));
        EXPECT_EQ(lines.size(), step.lines);
        for (const std::string &line : lines) {
            EXPECT_EQ(line.back(), '\n') << "a run ends inside a line";
            EXPECT_LE(line.size(), MAX_LINE_LENGTH);
            EXPECT_EQ(staged(line, rules), line) << "changed by the stages: " << line;
        }
        at += step.unchanged;
        if (step.changed == 0) {
            return at;
        }
        const std::string changed = text.substr(at, step.changed);
        EXPECT_EQ(changed.find('\n'), changed.size() - 1) << "not one whole line";
        EXPECT_LE(changed.size(), MAX_LINE_LENGTH);
        EXPECT_LT(step.first_change, changed.size());
        if (rules.strip_comments) {
            EXPECT_GE(changed.find('#'), step.first_change) << "a \"#\" before: " << changed;
        }
        at += step.changed;
        if (testing::Test::HasFailure()) {
            return at;
        }
    }
}

TEST(unchanged_lines, random_text_keeps_every_line_as_the_stages_would)
{
    std::mt19937 random(7);
    testing::internal::CaptureStderr();
    for (const unchanged_rules &rules : all_rules()) {
        SCOPED_TRACE(describe(rules));
        for (int round = 0; round < 40; round++) {
            std::string text = random_text(random, 300);
            // A scan stops only at what read_line() must decide: a line without its newline,
            // an over-long line, or a changed line it did not see whole. Start it again from
            // there past that line, as the pipeline does.
            for (const scan_function next : scan_functions) {
                size_t at = 0;
                while (at < text.size() && !testing::Test::HasFailure()) {
                    at += check_scan(text.substr(at), rules, next);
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
        for (const unchanged_rules &rules : all_rules()) {
            for (const scan_function next : scan_functions) {
                line_scan scan = scan_start(text.data(), text.size(), rules);
                const scan_step step = next(scan);
                EXPECT_EQ(step.unchanged, lines * line_length) << describe(rules);
                EXPECT_EQ(step.lines, lines);
                EXPECT_EQ(step.changed, 0U);
            }
        }
    }
}

// Line counts must hold over long runs of the shortest lines, which give the counters of a
// vector scan the most to count, and whatever the line in progress at the end.
TEST(unchanged_lines, counts_every_line_of_long_runs_of_short_lines)
{
    const unchanged_rules plain = {false, false, false};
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
            for (const scan_function next : scan_functions) {
                line_scan scan = scan_start(text.data(), text.size(), plain);
                const scan_step step = next(scan);
                EXPECT_EQ(step.lines, lines) << "lines of " << line_length;
                EXPECT_EQ(step.unchanged, whole);
            }
        }
    }
}

// A long line now and then sends a vector scan to the byte-exact way and back: the count and
// the limit must come out the same.
TEST(unchanged_lines, counts_lines_across_long_lines_among_short_ones)
{
    const unchanged_rules plain = {false, false, false};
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
        for (const scan_function next : scan_functions) {
            line_scan scan = scan_start(text.data(), text.size(), plain);
            const scan_step step = next(scan);
            if (long_length <= MAX_LINE_LENGTH) {
                EXPECT_EQ(step.lines, lines) << "long lines of " << long_length;
                EXPECT_EQ(step.unchanged, text.size());
            } else {
                EXPECT_EQ(step.lines, 50U) << "stops before the first over-long line";
                EXPECT_EQ(step.unchanged, 150U);
            }
        }
    }
}

// The limit holds inside a run: a line of 4096 bytes with its newline passes, one byte more
// stops the run before it.
TEST(unchanged_lines, stops_before_an_overlong_line)
{
    const unchanged_rules plain = {false, false, false};
    for (size_t before = 0; before < 70; before++) {
        for (const scan_function next : scan_functions) {
            const std::string head = std::string(before, 'h') + (before > 0 ? "\n" : "");
            const std::string at_limit = head + std::string(4095, 'x') + "\n" + "next\n";
            line_scan scan = scan_start(at_limit.data(), at_limit.size(), plain);
            EXPECT_EQ(next(scan).unchanged, at_limit.size());

            const std::string over = head + std::string(4096, 'x') + "\nnext\n";
            scan = scan_start(over.data(), over.size(), plain);
            const scan_step step = next(scan);
            EXPECT_EQ(step.unchanged, head.size()) << "lines before: " << before;
            EXPECT_EQ(step.changed, 0U);
        }
    }
}

// Both ways of stripping, where the machine has two.
using strip_function = stripped_run (*)(const char *, size_t, char *, const unchanged_rules &);
const strip_function strip_functions[] = {strip_lines, strip_lines_baseline};

// A line that the strip pass may leave to read_line(): one it cannot see whole, an over-long
// one, or one that may open a directive the rules screen for, which it cannot tell from fewer
// than four bytes.
bool may_stop_before(const std::string &line, size_t remaining, const unchanged_rules &rules)
{
    if (line.back() != '\n' || line.size() > MAX_LINE_LENGTH) {
        return true;
    }
    const auto opens = [&](const char *keyword) {
        return line.compare(0, 4, keyword) == 0 || (remaining < 4 && line[0] == keyword[0]);
    };
    return (rules.blank_file_directives && opens("file")) ||
           (rules.screen_directives && (opens("dele") || opens("adju")));
}

// Strips the text pass by pass as the pipeline does, stepping over each line a pass stops
// before, and checks every line a pass takes against the stages. The bytes after the input
// look like lines of every kind, so that a pass which reads them as input goes wrong.
void check_strip(const std::string &text, const unchanged_rules &rules, strip_function strip)
{
    size_t at = 0;
    while (at < text.size() && !testing::Test::HasFailure()) {
        const std::string input = text.substr(at) + "\n# x \n\t\n"s + std::string(STRIP_ROOM, ' ');
        std::string out(input.size() + STRIP_ROOM, '\0');
        const stripped_run run = strip(input.data(), text.size() - at, out.data(), rules);
        const std::vector<std::string> lines = split_lines(text.substr(at, run.taken));
        std::string expected;
        for (const std::string &line : lines) {
            EXPECT_EQ(line.back(), '\n') << "a pass ends inside a line";
            EXPECT_LE(line.size(), MAX_LINE_LENGTH);
            expected += staged(line, {true, false, false});
        }
        EXPECT_EQ(lines.size(), run.lines);
        EXPECT_EQ(out.substr(0, run.written), expected) << describe(rules);
        at += run.taken;
        if (at < text.size()) {
            const size_t newline = text.find('\n', at);
            const size_t end = newline == std::string::npos ? text.size() : newline + 1;
            EXPECT_TRUE(may_stop_before(text.substr(at, end - at), text.size() - at, rules))
                << "stopped before: " << text.substr(at, end - at);
            at = end;
        }
    }
}

std::vector<unchanged_rules> stripping_rules()
{
    std::vector<unchanged_rules> rules;
    for (const unchanged_rules &each : all_rules()) {
        if (each.strip_comments) {
            rules.push_back(each);
        }
    }
    return rules;
}

TEST(stripped_lines, random_text_comes_out_as_the_stages_write_it)
{
    std::mt19937 random(5);
    testing::internal::CaptureStderr();
    for (const unchanged_rules &rules : stripping_rules()) {
        for (int round = 0; round < 40; round++) {
            const std::string text = random_text(random, 300);
            for (const strip_function strip : strip_functions) {
                check_strip(text, rules, strip);
            }
        }
    }
    (void)testing::internal::GetCapturedStderr();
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
    };
    for (size_t offset = 0; offset < 140; offset++) {
        std::string text = std::string(offset, 'p') + "\n";
        for (const std::string &line : lines) {
            text += line;
        }
        for (const unchanged_rules &rules : stripping_rules()) {
            for (const strip_function strip : strip_functions) {
                check_strip(text, rules, strip);
            }
        }
    }
}

#if defined(__SSE2__)
TEST(unchanged_lines, vector_and_portable_classification_agree)
{
    std::mt19937 random(11);
    const std::string alphabet = "\n# \tfdaxy\0"s;
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (const unchanged_rules &rules : all_rules()) {
        for (int round = 0; round < 2000; round++) {
            char block[64];
            for (char &byte : block) {
                byte = alphabet[pick(random)];
            }
            const block_masks portable = classify_block_portable(block, 64, rules);
            std::vector<block_masks> vectors = {classify_block_sse2(block, rules)};
#if defined(__x86_64__) && defined(__GNUC__)
            if (__builtin_cpu_supports("avx2")) {
                vectors.push_back(classify_block_avx2(block, rules));
            }
#endif
            for (const block_masks &vector : vectors) {
                ASSERT_EQ(vector.newline, portable.newline) << describe(rules);
                ASSERT_EQ(vector.hash, portable.hash) << describe(rules);
                ASSERT_EQ(vector.blank, portable.blank) << describe(rules);
                ASSERT_EQ(vector.initial, portable.initial) << describe(rules);
            }
        }
    }
}
#endif

} // namespace
