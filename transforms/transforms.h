// The line transforms. Each edits a line in place and returns its new length, which is never
// greater than the old one, so a line can be transformed where it lies in the input buffer.
// A line is a run of bytes with a length: NUL is an ordinary byte to every transform.
#pragma once

#include <cstddef>
#include <cstdint>

/// Cuts a "#" comment and the blanks and newline before it, leaving one "#" where a comment
/// followed text or leading blanks; a comment in the first column empties the line.
size_t strip_comment(char *line, size_t length);

/// The same for a caller that knows where the first "#" of the line is: `hash`, or null when
/// the line has none.
size_t strip_comment_at(char *line, size_t length, const char *hash);

/// Makes every run of blanks and commas between items a single comma, squeezes blanks out of
/// parenthesised groups and drops newlines, leading blanks and trailing commas.
size_t normalize_list(char *line, size_t length);

/// Bytes past the length of the line that normalize_list_into() may load from the line and
/// store into at its destination.
constexpr size_t NORMALIZE_ROOM = 64;

/// normalize_list() with the result written at `out` instead of in place, so that a caller can
/// build it where it is to go. The NORMALIZE_ROOM bytes after the line must be readable (what
/// they hold does not matter); `out` holds length + NORMALIZE_ROOM bytes and does not overlap
/// the line.
size_t normalize_list_into(const char *line, size_t length, char *out);

/// The value of the record that a line makes is the line with its comment stripped as
/// strip_comment() does, then its list normalised. The line is the front of the bytes given,
/// up to and with its first newline; after them NORMALIZE_ROOM more bytes must be readable, and
/// the value's destination holds the longest length allowed + NORMALIZE_ROOM bytes. This is what
/// a line took and what its value came to.
struct record_value {
    size_t line_length;  // the line, with its newline; 0 when the bytes hold no whole line of
                         // at most the longest length allowed
    size_t value_length; // the value written
};

/// How write_records() writes a record: "name {value}" and a newline.
struct record_format {
    const char *name;
    size_t name_length;
    bool drop_file_directives; // as blank_file_directive() leaves them: with no record
};

struct record_batch {
    size_t taken;   // bytes of the lines taken
    size_t written; // bytes of the records written
    uint64_t lines; // how many lines were taken
    bool stalled;   // it stopped at a line that is not whole within the bytes or the longest
                    // length; else for want of room
};

/// Writes the records of the lines at the front of `available` bytes (see record_value) at
/// `out`, which has `room` bytes. Stops at a line that is not whole within the bytes or the
/// longest length, or when the room left might not hold the next record.
record_batch write_records(const char *bytes, size_t available, size_t longest,
                           const record_format &format, char *out, size_t room);

/// True when the line begins with the keyword, then optional blanks, then "{".
bool match_directive(const char *line, size_t length, const char *keyword);

/// Turns every byte before the first newline of a line that opens a "file" directive into a
/// space, so the line keeps its length.
size_t blank_file_directive(char *line, size_t length);

/// Empties a line that opens a "delete" or "adjust" directive and reports it, naming the input
/// and the line number.
size_t reject_bogus_directive(const char *display_name, uint64_t line_number, char *line,
                              size_t length);
