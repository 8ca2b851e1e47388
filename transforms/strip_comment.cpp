#include "transforms/transforms.h"

#include <cstring>

static size_t strip_tail(const char *line, size_t length)
{
    while (length > 0 && (is_blank(line[length - 1]) || line[length - 1] == NEWLINE)) {
        length--;
    }
    return length;
}

size_t strip_comment(char *line, size_t length)
{
    const auto *hash = static_cast<const char *>(memchr(line, COMMENT, length));
    if (hash == nullptr) {
        return strip_tail(line, length);
    }
    if (hash == line) {
        return 0;
    }
    length = strip_tail(line, static_cast<size_t>(hash - line));
    // A comment cut after text or blanks leaves a marker, led after nothing but blanks.
    if (length == 0) {
        line[length++] = MARKER_LEAD;
    }
    line[length++] = COMMENT;
    return length;
}
