/*
 * Finds lines that open a directive, a keyword in the first column, optional blanks, then the
 * opening brace, and either blanks them or drops them with a diagnostic. Both transforms share one
 * table lookup and return the length to keep, so 0 drops the line.
 */
#include "transforms/transforms.h"

#include "pipeline/diagnostics.h"

#include <cstring>

// The keyword must not be empty, since its first byte is read unchecked.
bool match_directive(const char *line, size_t length, std::string_view keyword)
{
    if (length == 0 || line[0] != keyword[0]) { // most lines: no need to compare further
        return false;
    }
    if (length < keyword.size() || memcmp(line, keyword.data(), keyword.size()) != 0) {
        return false;
    }
    size_t at = keyword.size();
    while (at < length && is_blank(line[at])) {
        at++;
    }
    return at < length && line[at] == DIRECTIVE_OPEN;
}

const directive *any_opened_directive(const char *line, size_t length)
{
    for (const directive &each : DIRECTIVES) {
        if (match_directive(line, length, each.keyword)) {
            return &each;
        }
    }
    return nullptr;
}

const directive *opened_directive(const char *line, size_t length, directive_action action)
{
    // The first matching table entry decides; if its action differs, no later entry is tried.
    const directive *opened = any_opened_directive(line, length);
    return opened != nullptr && opened->action == action ? opened : nullptr;
}

size_t blank_file_directive(char *line, size_t length)
{
    if (opened_directive(line, length, directive_action::blank) != nullptr) {
        // The newline survives, so "file {f}" turns into eight spaces and the line count stays the
        // same.
        const void *newline = memchr(line, NEWLINE, length);
        const size_t blanked = newline != nullptr
                                   ? static_cast<size_t>(static_cast<const char *>(newline) - line)
                                   : length;
        memset(line, ' ', blanked);
    }
    return length;
}

size_t reject_bogus_directive(const char *display_name, uint64_t line_number, char *line,
                              size_t length)
{
    const directive *rejected = opened_directive(line, length, directive_action::reject);
    if (rejected == nullptr) {
        return length;
    }
    report_line_error(rejected->report, display_name, line_number);
    return 0;
}
