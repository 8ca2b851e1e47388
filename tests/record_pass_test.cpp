// The record pass, in every kernel the build has and this processor runs, against the model of
// the stages that define a record's value: comment stripping, directive blanking, then list
// normalisation, and no record for an empty value, which a directive that -F blanks leaves.

#include "pipeline/kernel.h"
#include "tests/kernels.h"
#include "tests/model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

// What the records of the lines at the front of the text are by the model, line by line, and
// where the pass must stall: at the first line without a newline within the line limit. A
// record name strips comments, and blanking directives is what makes the pass drop them.
std::string reference_records(const std::string &text, const record_format &format)
{
    const model::options options = {format.name, false, false, format.drop_blanked_directives};
    model::outcome records;
    size_t taken = 0;
    uint64_t lines = 0;
    for (const std::string_view line : model::split_lines(text).lines) {
        if (line.back() != '\n') {
            break;
        }
        model::run_line(options, "text", ++lines, line, records);
        taken += line.size();
    }
    return records.out + "[stalled after " + std::to_string(lines) + " lines at " +
           std::to_string(taken) + "]";
}

// Bytes past the room a batch is given, which it must leave as they are: in the pipeline the
// room ends with the output buffer.
const std::string room_guard(2 * PASS_OVERRUN, '\x5A');

// The most that the records of the text can take, with the bytes a pass may store past them.
size_t records_bound(const std::string &text, const record_format &format)
{
    const auto lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    const size_t framing = format.name.size() + RECORD_OPEN.size() + RECORD_CLOSE.size();
    return text.size() + lines * framing + PASS_OVERRUN;
}

// The records of the text by the kernel, batch after batch into a room of `room` bytes, as the
// pipeline asks for them. The bytes past the text hold newlines and list bytes that must not
// count, and the bytes of the room past what a batch wrote must not show. Past the guard lies
// room for all the records of the text, left unwritten: a batch that has once written past its
// room takes the room left for huge and goes on to the end, and must do so where the guard can
// still tell.
std::string pass_records(const kernel &passes, const std::string &text, const record_format &format,
                         size_t room)
{
    std::string input = text;
    for (size_t i = 0; i < PASS_OVERRUN; i++) {
        input += "\n#, ("[i % 5];
    }
    const auto out = std::make_unique_for_overwrite<char[]>(room + room_guard.size() +
                                                            records_bound(text, format));
    memset(out.get(), '\xA5', room);
    memcpy(out.get() + room, room_guard.data(), room_guard.size());
    std::string records;
    size_t taken = 0;
    uint64_t lines = 0;
    for (;;) {
        const record_batch batch =
            passes.records(input.data() + taken, text.size() - taken, format, out.get(), room);
        if (std::string_view(out.get() + room, room_guard.size()) != room_guard) {
            ADD_FAILURE() << passes.name << ": a batch wrote past its room of " << room
                          << " bytes, after " << lines << " lines";
            break;
        }
        records.append(out.get(), batch.written);
        taken += batch.taken;
        lines += batch.lines;
        if (batch.stalled || batch.lines == 0) {
            break;
        }
    }
    return records + "[stalled after " + std::to_string(lines) + " lines at " +
           std::to_string(taken) + "]";
}

// Room for the records of many lines at the limit, which ends no batch early.
constexpr size_t LARGE_ROOM = 32 * MAX_LINE_LENGTH;

void expect_same(const std::string &line)
{
    const record_format format = {"h", false};
    std::string twice = line;
    twice += '\n';
    twice += line;
    for (const std::string &bytes : {line, line + "\n", twice}) {
        const std::string expected = reference_records(bytes, format);
        for (const kernel *passes : kernels_here()) {
            EXPECT_EQ(pass_records(*passes, bytes, format, LARGE_ROOM), expected)
                << passes->name << ", bytes: " << bytes;
        }
    }
}

// Lines whose separators, brackets and comments meet the 8-, 16-, 32- and 64-byte steps of the
// kernels, and the end of the line, at every offset; and bytes that differ from a newline or a
// blank only in the high bit, which are items.
TEST(record_pass, agrees_where_runs_meet_block_steps)
{
    const std::string pieces[] = {" ",  "  ", ",",  " , ", ",,", "\t",   "(",       ")",
                                  " (", ") ", "\n", "#",   " #", "\x8A", "\xA0\x89"};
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

// Lines at the line limit and past it, which stall the pass, and lines of twice the limit.
TEST(record_pass, keeps_the_line_limit)
{
    for (const size_t length : {MAX_LINE_LENGTH - 2, MAX_LINE_LENGTH - 1, MAX_LINE_LENGTH,
                                MAX_LINE_LENGTH + 1, 2 * MAX_LINE_LENGTH}) {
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

// Lines with and without comments, directives to blank, empty values, lines whose records are
// as long as records get, and a last line with no newline, which stalls the pass; in rooms that
// end batches early, the least of them just what the longest record may take, with names of
// every length around the block size.
TEST(record_pass, batches_agree)
{
    std::mt19937 random(7);
    // The last pieces hold bytes of the rules with the high bit set, which are ordinary bytes.
    const std::string pieces[] = {
        "a",     "bb ",   ", c",       "(d e)",     " # x",      "file {f}", "#only", "  \t",
        ",,",    "g\th",  "file\t{f}", "files {",   "(i, j ) ",  "#",        "k#l",   "\x8A",
        "\xA0 ", "\x89,", "\xAC\xA3",  "\xA8 \xA9", "\xE6ile {", "\xFF"};
    const std::string longest[] = {std::string(MAX_LINE_LENGTH - 1, 'v'),
                                   std::string(MAX_LINE_LENGTH - 2, 'w') + ",",
                                   "u " + std::string(MAX_LINE_LENGTH - 6, 'u') + " #"};
    std::string text;
    for (int line = 0; line < 3000; line++) {
        if (line % 1000 == 999) {
            text += longest[line / 1000] + '\n';
            continue;
        }
        const unsigned count = random() % 4;
        for (unsigned piece = 0; piece < count; piece++) {
            text += pieces[random() % std::size(pieces)];
        }
        text += '\n';
    }
    text += "last, line";
    std::vector<std::string> names = {""};
    for (size_t length = 1; length <= 2 * BLOCK_SIZE + 2; length++) {
        names.push_back(std::string(length, 'n'));
    }
    for (const std::string &name : names) {
        for (const bool drop : {false, true}) {
            const record_format format = {name, drop};
            const std::string expected = reference_records(text, format);
            const size_t least = record_pass_room(name.size());
            for (const kernel *passes : kernels_here()) {
                for (const size_t room : {least, least + 100, LARGE_ROOM}) {
                    EXPECT_EQ(pass_records(*passes, text, format, room), expected)
                        << passes->name << ", name length " << name.size() << ", drop " << drop
                        << ", room " << room;
                    if (HasFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// The lines of each case leave a group, a comment or a run of separators open at their newline,
// or are empty, a byte long or directives to blank, several to a block. A block's masks run
// across all its lines, and nothing of one line may reach the next. Leading bytes of every
// count up to two blocks move the lines over every place in their blocks, so that newlines fall
// on the first and the last byte of a block, and lines begin there.
TEST(record_pass, lines_of_a_block_keep_to_themselves)
{
    struct lines_case {
        const char *name;
        std::string lines;
    };
    const lines_case cases[] = {
        {"group open at the newline", "a(b c\nd e\n"},
        {"comment open at the newline", "a #(x y\nd e\n"},
        {"comment in the first column", "#x y\na b\n"},
        {"separators at the start and the end", "  a  \n b ,\n, c\n"},
        {"empty and blank lines", "\n  \n\t\n#\n"},
        {"lines of a byte", "a\nb\n(\n)\n,\n"},
        {"blanks before a group", "x\t(y)\nu (v w) x\n"},
        {"directives to blank", "file {x}\nfile\t{y}\nfiles {z}\nfile\n"},
    };
    for (const lines_case &each : cases) {
        for (size_t lead = 0; lead < 2 * BLOCK_SIZE + 2; lead++) {
            std::string text(lead, 'q');
            for (int copy = 0; copy < 4; copy++) {
                text += each.lines;
            }
            for (const bool drop : {false, true}) {
                const record_format format = {"h", drop};
                const std::string expected = reference_records(text, format);
                for (const kernel *passes : kernels_here()) {
                    EXPECT_EQ(pass_records(*passes, text, format, LARGE_ROOM), expected)
                        << passes->name << ", " << each.name << ", " << lead
                        << " bytes before, drop " << drop;
                }
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// The longest record, of the longest line within the limit, built in the least room a batch
// takes, so that it ends where the room does, the pass storing whole blocks all along it: the
// line starts at every place in a block, after empty lines, which make no record, under names
// of every length up to those whose head the pass no longer keeps in a block of its own.
TEST(record_pass, longest_record_keeps_to_the_least_room)
{
    const std::string longest(MAX_LINE_LENGTH - 1, 'v');
    for (size_t name_length = 0; name_length <= PASS_OVERRUN; name_length++) {
        const std::string name(name_length, 'n');
        const record_format format = {name, false};
        const size_t least = record_pass_room(name_length);
        for (size_t lead = 0; lead < BLOCK_SIZE; lead++) {
            const std::string text = std::string(lead, '\n') + longest + '\n';
            const std::string expected = reference_records(text, format);
            for (const kernel *passes : kernels_here()) {
                EXPECT_EQ(pass_records(*passes, text, format, least), expected)
                    << passes->name << ", name length " << name_length << ", " << lead
                    << " empty lines before";
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Rooms from the least a batch takes to a few blocks' worth of records more: each batch stops
// before the line whose record might not fit, at every place in a block in turn, among lines
// with and without records, and the next batch goes on from there.
TEST(record_pass, room_runs_out_at_every_line_of_a_block)
{
    const std::string lines[] = {"a b\n", "#c\n", "d\n", "  e,  f g\n", "\n", "h(i j)\n"};
    std::string text;
    for (size_t line = 0; line < 300; line++) {
        text += lines[line % std::size(lines)];
    }
    const record_format format = {"h", false};
    const std::string expected = reference_records(text, format);
    const size_t least = record_pass_room(format.name.size());
    for (size_t room = least; room < least + 3 * BLOCK_SIZE; room++) {
        for (const kernel *passes : kernels_here()) {
            EXPECT_EQ(pass_records(*passes, text, format, room), expected)
                << passes->name << ", room " << room;
        }
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
