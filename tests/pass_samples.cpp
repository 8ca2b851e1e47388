/*
 * Builds the inputs and the expected results for checks of the scan and the strip pass. A
 * stage_rules value picks the stages, and staged() runs one line through the model under it,
 * giving the output and reports to compare a pass with. random_text() draws on the table in
 * sample_lines(), and split_lines() cuts text back into lines for checking one by one.
 */
#include "tests/pass_samples.h"

#include "tests/line_limit.h"

using namespace std::string_literals;

std::vector<stage_rules> all_rules(bool strip_comments)
{
    std::vector<stage_rules> rules;
    // Bit 0 switches blanking and bit 1 screening, so bits = 2 gives blank off, screen on.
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

model::outcome staged(const std::string &line, const stage_rules &rules)
{
    model::outcome staged_line;
    model::run_line(rules.options(), "test", 1, line, staged_line);
    return staged_line;
}

const std::vector<std::string> &sample_lines()
{
    // Built once, on the first call. Entries holding a NUL need the s suffix: without it "a\0b\n"
    // would end after the "a".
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
        line_of(BLOCK_SIZE, '\x8A'),
        std::string(70, '\xA0') + " \n",
        line_of(BLOCK_SIZE, 'w'),
        line_of(BLOCK_SIZE + 1, 'w'),
        std::string(200, 'w') + "\n",
        line_of(MAX_LINE_LENGTH, 'L'),
        line_of(MAX_LINE_LENGTH + 1, 'L'),
        line_of(MAX_LINE_LENGTH, ' '),
    };
    return lines;
}

std::string random_text(std::mt19937 &random, size_t lines)
{
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, sample_lines().size() - 1);
    std::uniform_int_distribution<int> common(0, 2);
    std::string text;
    for (size_t i = 0; i < lines; i++) {
        // Two lines in three are plain ones, as in real files, so that runs get long.
        text += common(random) != 0 ? "item, item2 (g h)\n"s : sample_lines()[pick(random)];
    }
    return text;
}

std::vector<std::string> split_lines(const std::string &bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t newline = bytes.find('\n', start);
        // npos is handled apart because npos + 1 wraps to 0, which would send start back to the
        // beginning. An unfinished last line is kept: "a\nb" gives "a\n" and "b".
        const size_t end = newline == std::string::npos ? bytes.size() : newline + 1;
        lines.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return lines;
}

// The length handed to a pass must be that of the text before padding. The leading newline would
// complete an unfinished last line for a pass that reads too far.
std::string with_room(const std::string &text)
{
    return text + "\n# x \nfile {\n\t\n"s + std::string(PASS_OVERRUN, ' ');
}
