// Reads an input line by line through a fixed buffer, handing out each line where it lies in
// the buffer so that the transforms can edit it in place. A line read takes at most
// MAX_LINE_LENGTH + 1 bytes: a line that fills them is over-long, and the rest of it stays
// unread.
#pragma once

#include "transforms/text_format.h"

#include <cstddef>

/// What a read of a regular file asks for when the output takes large writes too: the page
/// cache hands over large reads in fewer system calls, and the passes see longer runs.
constexpr size_t FILE_READ_SIZE = size_t{256} * 1024;

/// What any other read asks for: as much as a pipe holds by default. Into a pipe, whose writes
/// hold no more than that, larger reads only make the writes wait longer for them.
constexpr size_t STREAM_READ_SIZE = size_t{64} * 1024;

/// The bytes of a reader's buffer, enough for the larger reads.
constexpr size_t INPUT_BUFFER_SIZE = FILE_READ_SIZE;
static_assert(STREAM_READ_SIZE > MAX_LINE_LENGTH, "a whole line read must fit the buffer");

struct line_reader {
    int fd;
    char *buffer; // INPUT_BUFFER_SIZE bytes
    // Called before a read that may wait for the input's writer when the read before it came
    // back short, so that what is made of the input so far does not wait with it.
    void (*before_waiting)();
    size_t read_size;     // what a read asks for, with the bytes kept in front of it
    size_t start;         // first byte not yet handed out
    size_t end;           // one past the last byte read
    bool may_wait;        // a read can wait for a writer: the input is no regular file
    bool last_read_short; // the last read returned less than it asked for, or nothing yet
    bool at_end;          // the input reported its end during this pass
    bool failed;          // a read failed during this pass
};

/// A reader of `fd` through `buffer`, which calls `before_waiting` as said above.
constexpr line_reader make_reader(int fd, char *buffer, void (*before_waiting)())
{
    return {fd, buffer, before_waiting, STREAM_READ_SIZE, 0, 0, true, true, false, false};
}

enum class read_result { line, end, error };

/// Starts a pass over the input in reads of `read_size` (at most INPUT_BUFFER_SIZE), which may
/// wait for a writer or not: they never do from a regular file. Buffered bytes are kept, so a
/// reader of standard input goes on from where the previous pass stopped.
void reader_begin(line_reader &reader, size_t read_size, bool may_wait);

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
