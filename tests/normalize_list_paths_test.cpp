// The vector form of list normalisation against the portable one, which the transform table
// pins down: both must give the same bytes for every line.

#include "transforms/normalize_list_paths.h"
#include "transforms/transforms.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace {

using namespace std::string_literals;

#if defined(CFGFILTER_HAVE_SSE2)

std::string normalized(size_t (*normalize)(char *, size_t), std::string line)
{
    line.resize(normalize(line.data(), line.size()));
    return line;
}

// Built from a line followed by separators and brackets that must not count, at a destination
// whose bytes past the room it may use must stay as they were.
std::string normalized_into(const std::string &line)
{
    std::string input = line;
    for (size_t i = 0; i < NORMALIZE_ROOM; i++) {
        input += " ,()\t"[i % 5];
    }
    const std::string guard(16, '\x5A');
    std::string out(line.size() + NORMALIZE_ROOM, '\xA5');
    out += guard;
    const size_t length = normalize_list_into(input.data(), line.size(), out.data());
    EXPECT_EQ(out.substr(line.size() + NORMALIZE_ROOM), guard) << "line: " << line;
    out.resize(length);
    return out;
}

#if defined(CFGFILTER_HAVE_AVX2_FORM)
using record_form = record_value (*)(const char *, size_t, size_t, char *);

// What a form makes of the line at the front of `bytes`: the length it took and the value.
// The bytes past the end hold newlines and list bytes that must not count.
std::string record_of(record_form form, const std::string &bytes, size_t longest)
{
    std::string input = bytes;
    for (size_t i = 0; i < NORMALIZE_ROOM; i++) {
        input += "\n#, ("[i % 5];
    }
    std::string out(longest + NORMALIZE_ROOM, '\xA5');
    const record_value value = form(input.data(), bytes.size(), longest, out.data());
    return std::to_string(value.line_length) + ":" + out.substr(0, value.value_length);
}

// As a record, the line is taken up to its first newline, or not at all when it has none
// within the longest length.
void expect_same_record(const std::string &line)
{
    if (!have_avx2_normalize()) {
        return;
    }
    for (const size_t longest : {size_t{4096}, size_t{40}}) {
        std::string twice = line;
        twice += '\n';
        twice += line;
        for (const std::string &bytes : {line, line + "\n", twice}) {
            EXPECT_EQ(record_of(record_value_avx2_into, bytes, longest),
                      record_of(record_value_portable_into, bytes, longest))
                << "bytes: " << bytes << " longest: " << longest;
        }
    }
}
#else
void expect_same_record(const std::string & /*line*/) {}
#endif

void expect_same(const std::string &line)
{
    expect_same_record(line);
    const std::string portable = normalized(normalize_list_portable, line);
    EXPECT_EQ(normalized(normalize_list_sse2, line), portable) << "line: " << line;
#if defined(CFGFILTER_HAVE_AVX2_FORM)
    if (have_avx2_normalize()) {
        EXPECT_EQ(normalized(normalize_list_avx2, line), portable) << "line: " << line;
    }
#endif
    EXPECT_EQ(normalized_into(line), portable) << "line: " << line;
}

// Lines whose separators and brackets meet the 16- and 64-byte steps of the vector form, and
// the end of the line, at every offset.
TEST(normalize_list_paths, agree_where_runs_meet_vector_steps)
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
        }
    }
    expect_same(std::string(4096, 'a'));
    expect_same(std::string(4095, ' ') + "a");
    expect_same(std::string(5000, 'a') + " b"); // beyond the line limit: the portable way
}

// What a form that writes elsewhere makes of the line, given the room it may read and write.
std::string normalized_by(size_t (*normalize_into)(const char *, size_t, char *),
                          const std::string &line)
{
    std::string input = line + std::string(NORMALIZE_ROOM, ' ');
    std::string out(line.size() + NORMALIZE_ROOM, '\xA5');
    out.resize(normalize_into(input.data(), line.size(), out.data()));
    return out;
}

// Each form called directly on a line longer than the vector forms take, with every kind of
// separator and bracket in it, gives the portable result.
TEST(normalize_list_paths, forms_agree_beyond_the_vector_line)
{
    std::string line;
    while (line.size() < 5000) {
        line += " alpha  beta,, ( g h ) \t,x#y";
    }
    ASSERT_GT(line.size(), MAX_VECTOR_LINE);
    const std::string portable = normalized(normalize_list_portable, line);
    EXPECT_EQ(normalized(normalize_list_sse2, line), portable);
    EXPECT_EQ(normalized_by(normalize_list_sse2_into, line), portable);
    EXPECT_EQ(normalized(normalize_list, line), portable);
    EXPECT_EQ(normalized_by(normalize_list_into, line), portable);
#if defined(CFGFILTER_HAVE_AVX2_FORM)
    if (have_avx2_normalize()) {
        EXPECT_EQ(normalized(normalize_list_avx2, line), portable);
        EXPECT_EQ(normalized_by(normalize_list_avx2_into, line), portable);
    }
#endif
}

// Random lines drawn mostly from the bytes that matter to the transform, with any byte now
// and then, NUL and bytes from 0x80 up included.
TEST(normalize_list_paths, agree_on_random_lines)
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

#if defined(CFGFILTER_HAVE_AVX2_FORM)
// The records of a whole buffer, batch after batch into a room of `room` bytes, as the
// pipeline asks for them: every batch's records, then where the bytes stalled.
std::string records_in_batches(record_batch (*write)(const char *, size_t, size_t,
                                                     const record_format &, char *, size_t),
                               const std::string &text, const record_format &format, size_t room)
{
    std::string input = text;
    input.append(NORMALIZE_ROOM, '(');
    std::string out(room, '\xA5');
    std::string records;
    size_t taken = 0;
    uint64_t lines = 0;
    for (;;) {
        const record_batch batch =
            write(input.data() + taken, text.size() - taken, 4096, format, out.data(), room);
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

// Lines with and without comments, "file" directives, empty values, and a last line with no
// newline, which stalls the batch.
TEST(normalize_list_paths, record_batches_agree)
{
    if (!have_avx2_normalize()) {
        GTEST_SKIP() << "no AVX2 here";
    }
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
    const std::string names[] = {"h", std::string(61, 'n'), std::string(62, 'n'),
                                 std::string(63, 'n'), std::string(100, 'n')};
    for (const std::string &name : names) {
        for (const bool drop : {false, true}) {
            const record_format format = {name.data(), name.size(), drop};
            const size_t least = name.size() + 2 + 4096 + NORMALIZE_ROOM + 2;
            for (const size_t room : {least, least + 100, size_t{128} * 1024}) {
                EXPECT_EQ(records_in_batches(write_records_avx2, text, format, room),
                          records_in_batches(write_records_portable, text, format, room))
                    << "name length " << name.size() << ", drop " << drop << ", room " << room;
            }
        }
    }
}
#endif

#endif

} // namespace
