// Reads an input line by line through a fixed buffer, handing out each line where it lies in
// the buffer so that the transforms can edit it in place. A line read takes at most
// MAX_LINE_LENGTH + 1 bytes: a line that fills them is over-long, and the rest of it stays
// unread.
#pragma once

#include "transforms/text_format.h"

#include <cstddef>

// As much as a pipe holds. A larger buffer reads no faster from a pipe or the page cache; it
// only makes the program larger and spills out of the processor's caches sooner.
constexpr size_t INPUT_BUFFER_SIZE = size_t{64} * 1024;
static_assert(INPUT_BUFFER_SIZE > MAX_LINE_LENGTH, "a whole line read must fit the buffer");

struct line_reader {
    int fd;
    char *buffer; // INPUT_BUFFER_SIZE bytes
    size_t start; // first byte not yet handed out
    size_t end;   // one past the last byte read
    bool at_end;  // the input reported its end during this pass
    bool failed;  // a read failed during this pass
};

enum class read_result { line, end, error };

/// Starts a pass over the input. Buffered bytes are kept, so a reader of standard input goes
/// on from where the previous pass stopped.
void reader_begin(line_reader &reader);

/// Hands out the next line, its newline included when it has one. On a read error the line
/// in progress is dropped.
read_result read_line(line_reader &reader, char *&line, size_t &length);

/// The bytes read but not yet handed out, which begin a line.
inline char *reader_pending(const line_reader &reader, size_t &length)
{
    length = reader.end - reader.start;
    return reader.buffer + reader.start;
}

/// Hands out the first length pending bytes at once, as whole lines that the caller has taken
/// care of.
inline void reader_skip(line_reader &reader, size_t length)
{
    reader.start += length;
}
