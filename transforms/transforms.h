// The line transforms, as the program defines them: scalar, in place, one line at a time. Each
// edits a line and returns its new length, which is never greater than the old one, so a line
// can be transformed where it lies in the input buffer. A line is a run of bytes with a length:
// NUL is an ordinary byte to every transform. The passes over the read buffer are held equal
// to these.
#pragma once

#include "transforms/text_format.h"

#include <cstddef>
#include <cstdint>

/// Cuts a "#" comment and the blanks and newline before it, leaving one "#" where a comment
/// followed text or leading blanks; a comment in the first column empties the line.
size_t strip_comment(char *line, size_t length);

/// Makes every run of blanks and commas between items a single comma, squeezes blanks out of
/// parenthesised groups and drops newlines, leading blanks and trailing commas.
size_t normalize_list(char *line, size_t length);

/// True when the line begins with the keyword, then optional blanks, then "{".
bool match_directive(const char *line, size_t length, std::string_view keyword);

/// The directive that the line opens, whatever its action, or null. A line opens at most one,
/// as only blanks and "{" may follow a keyword.
const directive *any_opened_directive(const char *line, size_t length);

/// The directive with this action that the line opens, or null.
const directive *opened_directive(const char *line, size_t length, directive_action action);

/// Turns every byte before the first newline of a line that opens a directive to blank into a
/// space, so the line keeps its length.
size_t blank_file_directive(char *line, size_t length);

/// Empties a line that opens a directive to reject and reports it, naming the input and the
/// line number.
size_t reject_bogus_directive(const char *display_name, uint64_t line_number, char *line,
                              size_t length);
