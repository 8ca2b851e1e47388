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
    // A comment cut after text or blanks leaves a marker; after nothing but blanks the
    // marker needs a space in front so that the line does not start with "#".
    if (length == 0) {
        line[length++] = ' ';
    }
    line[length++] = COMMENT;
    return length;
}
