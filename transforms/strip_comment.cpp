#include "transforms/transforms.h"

#include "transforms/blank.h"

#include <cstring>

static size_t strip_tail(const char *line, size_t length)
{
    while (length > 0 && (is_blank(line[length - 1]) || line[length - 1] == '\n')) {
        length--;
    }
    return length;
}

size_t strip_comment(char *line, size_t length)
{
    return strip_comment_at(line, length, static_cast<const char *>(memchr(line, '#', length)));
}

size_t strip_comment_at(char *line, size_t length, const char *hash)
{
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
    line[length++] = '#';
    return length;
}
