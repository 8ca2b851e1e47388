#include "transforms/transforms.h"

#include "pipeline/diagnostics.h"
#include "transforms/blank.h"

#include <cstring>

bool match_directive(const char *line, size_t length, const char *keyword)
{
    if (length == 0 || line[0] != keyword[0]) { // most lines: no need to measure the keyword
        return false;
    }
    const size_t keyword_length = strlen(keyword);
    if (length < keyword_length || memcmp(line, keyword, keyword_length) != 0) {
        return false;
    }
    size_t at = keyword_length;
    while (at < length && is_blank(line[at])) {
        at++;
    }
    return at < length && line[at] == '{';
}

size_t blank_file_directive(char *line, size_t length)
{
    if (match_directive(line, length, "file")) {
        const char *newline = static_cast<const char *>(memchr(line, '\n', length));
        const size_t blanked = newline != nullptr ? static_cast<size_t>(newline - line) : length;
        memset(line, ' ', blanked);
    }
    return length;
}

size_t reject_bogus_directive(const char *display_name, uint64_t line_number, char *line,
                              size_t length)
{
    struct bogus_keyword {
        const char *keyword;
        const char *report;
    };
    static const bogus_keyword bogus_keywords[] = {
        {"delete", "bogus delete directive in file: "},
        {"adjust", "bogus adjust directive in file: "},
    };
    for (const bogus_keyword &bogus : bogus_keywords) {
        if (match_directive(line, length, bogus.keyword)) {
            report_line_error(bogus.report, display_name, line_number);
            return 0;
        }
    }
    return length;
}
