// Reads an input line by line through a fixed buffer, handing out each line where it lies in
// the buffer so that the transforms can edit it in place. A line read takes at most
// MAX_LINE_LENGTH + 1 bytes: a line that fills them is over-long, and the rest of it stays
// unread.
#pragma once

#include "transforms/text_format.h"

#include <cstddef>
#include <cstdint>

// What a read from a regular file asks for: the page cache hands over large reads for fewer
// system calls, and the passes then see longer runs.
constexpr size_t FILE_READ_SIZE = size_t{256} * 1024;

// What a read from any other input asks for: as much as a pipe holds by default.
constexpr size_t STREAM_READ_SIZE = size_t{64} * 1024;

// A read lands at the offset within a page that the bytes it reads have in the input, after a
// page of room in front for the unfinished line, which is kept just before it: a copy whose
// destination lies a little ahead of its source within a page runs at half speed.
constexpr size_t READ_PAGE_SIZE = 4096;
static_assert(READ_PAGE_SIZE >= MAX_LINE_LENGTH, "the unfinished line fits in front of a read");

/// The bytes of a reader's buffer: the room in front and the larger reads.
constexpr size_t INPUT_BUFFER_SIZE = READ_PAGE_SIZE + FILE_READ_SIZE;

struct line_reader {
    int fd;
    char *buffer; // INPUT_BUFFER_SIZE bytes, starting on a page
    // Called before a read that may wait for the input's writer when the read before it came
    // back short, so that what is made of the input so far does not wait with it.
    void (*before_waiting)();
    size_t read_size;     // what a read from the start of a page asks for
    uint64_t position;    // of the next byte to read within what this reader has read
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
    return {fd, buffer, before_waiting, STREAM_READ_SIZE, 0, 0, 0, true, true, false, false};
}

enum class read_result { line, end, error };

/// Starts a pass over the input, a regular file or not. Buffered bytes are kept, so a reader
/// of standard input goes on from where the previous pass stopped.
void reader_begin(line_reader &reader, bool regular_file);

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
