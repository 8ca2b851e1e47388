// The record pass, in every form the build has and this processor runs, against the line
// transforms that define a record's value: comment stripping, then list normalisation, and no
// record for an empty value or for a directive that -F blanks.

#include "pipeline/form.h"
#include "tests/forms.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

// What the records of the lines at the front of the text are by the transforms, line by line,
// and where the pass must stall: at the first line without a newline within the line limit.
std::string reference_records(const std::string &text, const record_format &format)
{
    std::string records;
    size_t taken = 0;
    uint64_t lines = 0;
    for (;;) {
        const size_t newline = text.find('\n', taken);
        if (newline == std::string::npos || !within_line_limit(newline + 1 - taken)) {
            break;
        }
        std::string line = text.substr(taken, newline + 1 - taken);
        taken = newline + 1;
        lines++;
        if (format.drop_blanked_directives &&
            opened_directive(line.data(), line.size(), directive_action::blank) != nullptr) {
            continue;
        }
        line.resize(normalize_list(line.data(), strip_comment(line.data(), line.size())));
        if (!line.empty()) {
            records += std::string(format.name) + " {" + line + "}\n";
        }
    }
    return records + "[stalled after " + std::to_string(lines) + " lines at " +
           std::to_string(taken) + "]";
}

// The records of the text by the form, batch after batch into a room of `room` bytes, as the
// pipeline asks for them. The bytes past the text hold newlines and list bytes that must not
// count, and the bytes of the room past what a batch wrote must not show.
std::string pass_records(const form_passes &form, const std::string &text,
                         const record_format &format, size_t room)
{
    std::string input = text;
    for (size_t i = 0; i < PASS_ROOM; i++) {
        input += "\n#, ("[i % 5];
    }
    std::string out(room, '\xA5');
    std::string records;
    size_t taken = 0;
    uint64_t lines = 0;
    for (;;) {
        const record_batch batch =
            form.records(input.data() + taken, text.size() - taken, format, out.data(), room);
        records.append(out, 0, batch.written);
        taken += batch.taken;
        lines += batch.lines;
        if (batch.stalled || batch.lines == 0) {
            break;
        }
    }
    return records + "[stalled after " + std::to_string(lines) + " lines at " +
           std::to_string(taken) + "]";
}

constexpr size_t LARGE_ROOM = size_t{128} * 1024;

void expect_same(const std::string &line)
{
    const record_format format = {"h", false};
    std::string twice = line;
    twice += '\n';
    twice += line;
    for (const std::string &bytes : {line, line + "\n", twice}) {
        const std::string expected = reference_records(bytes, format);
        for (const form_passes *form : forms_here()) {
            EXPECT_EQ(pass_records(*form, bytes, format, LARGE_ROOM), expected)
                << form->name << ", bytes: " << bytes;
        }
    }
}

// Lines whose separators, brackets and comments meet the 8-, 16-, 32- and 64-byte steps of the
// forms, and the end of the line, at every offset.
TEST(record_pass, agrees_where_runs_meet_block_steps)
{
    const std::string pieces[] = {" ", "  ", ",",  " , ", ",,", "\t", "(",
                                  ")", " (", ") ", "\n",  "#",  " #"};
    for (size_t item = 0; item <= 70; item++) {
        for (const std::string &piece : pieces) {
            const std::string word(item, 'x');
            expect_same(word + piece + "y");
            expect_same(word + piece);
            expect_same(piece + word);
            std::string three = word;
            three += piece;
            three += word;
            three += piece;
            three += word;
            expect_same(three);
            std::string framed(item, ' ');
            framed += "a";
            framed += piece;
            framed += std::string(item, ',');
            expect_same(framed);
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Lines at the line limit and past it, which stall the pass, and long lines of 5,000 bytes.
TEST(record_pass, keeps_the_line_limit)
{
    for (const size_t length : {4094, 4095, 4096, 4097, 5000}) {
        expect_same(std::string(length - 1, 'a'));
        expect_same(std::string(length - 2, ' ') + "a");
        std::string commas(length - 3, ',');
        commas.front() = 'a';
        expect_same(commas + "b");
        expect_same(std::string(length - 8, 'g') + " # c, d");
    }
}

// Random lines drawn mostly from the bytes that matter to the pass, with any byte now and
// then, NUL and bytes from 0x80 up included.
TEST(record_pass, agrees_on_random_lines)
{
    std::mt19937 random(20261222);
    const std::string alphabet = " \t,,()\n#abcdefgh\r"s + '\0' + "\xFF";
    std::uniform_int_distribution<size_t> length_of(0, 300);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < 20000; i++) {
        std::string line(length_of(random), ' ');
        for (char &byte : line) {
            byte =
                percent(random) < 5 ? static_cast<char>(any_byte(random)) : alphabet[pick(random)];
        }
        expect_same(line);
        if (HasFailure()) {
            return;
        }
    }
}

// Lines with and without comments, directives to blank, empty values, and a last line with no
// newline, which stalls the pass; in rooms that end batches early, with names of every length
// around the block size.
TEST(record_pass, batches_agree)
{
    std::mt19937 random(7);
    const std::string pieces[] = {"a",         "bb ",     ", c",      "(d e)", " # x",
                                  "file {f}",  "#only",   "  \t",     ",,",    "g\th",
                                  "file\t{f}", "files {", "(i, j ) ", "#",     "k#l"};
    std::string text;
    for (int line = 0; line < 3000; line++) {
        const unsigned count = random() % 4;
        for (unsigned piece = 0; piece < count; piece++) {
            text += pieces[random() % std::size(pieces)];
        }
        text += '\n';
    }
    text += "last, line";
    std::vector<std::string> names = {""};
    for (size_t length = 1; length <= 130; length++) {
        names.push_back(std::string(length, 'n'));
    }
    for (const std::string &name : names) {
        for (const bool drop : {false, true}) {
            const record_format format = {name, drop};
            const std::string expected = reference_records(text, format);
            const size_t least = record_pass_room(name.size());
            for (const form_passes *form : forms_here()) {
                for (const size_t room : {least, least + 100, LARGE_ROOM}) {
                    EXPECT_EQ(pass_records(*form, text, format, room), expected)
                        << form->name << ", name length " << name.size() << ", drop " << drop
                        << ", room " << room;
                }
            }
        }
    }
}

} // namespace
