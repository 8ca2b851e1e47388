#include "pipeline/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "named files over 2 GiB must open on every processor");

void reader_begin(line_reader &reader, size_t read_size, bool may_wait)
{
    reader.read_size = read_size;
    reader.may_wait = may_wait;
    reader.last_read_short = true; // what comes before the first read must not wait for it
    reader.at_end = false;
    reader.failed = false;
}

static read_result take(line_reader &reader, size_t length, char *&line, size_t &taken)
{
    line = reader.buffer + reader.start;
    taken = length;
    reader.start += length;
    return read_result::line;
}

// Moves the unfinished line to the front of the buffer and reads more after it. A writer that
// has paused, as the short read before says it may have, could keep the read waiting for long.
static void fill(line_reader &reader)
{
    const size_t pending = reader.end - reader.start;
    if (reader.start > 0) {
        memmove(reader.buffer, reader.buffer + reader.start, pending);
        reader.start = 0;
        reader.end = pending;
    }
    if (reader.may_wait && reader.last_read_short && reader.before_waiting != nullptr) {
        reader.before_waiting();
    }
    const size_t wanted = reader.read_size - reader.end;
    ssize_t count = 0;
    do {
        count = read(reader.fd, reader.buffer + reader.end, wanted);
    } while (count < 0 && errno == EINTR);
    reader.last_read_short = count < 0 || static_cast<size_t>(count) < wanted;
    if (count < 0) {
        reader.failed = true;
    } else if (count == 0) {
        reader.at_end = true;
    } else {
        reader.end += static_cast<size_t>(count);
    }
}

read_result read_line(line_reader &reader, char *&line, size_t &length)
{
    for (;;) {
        const size_t pending = reader.end - reader.start;
        const size_t window = std::min(pending, MAX_LINE_LENGTH + 1);
        const char *first = reader.buffer + reader.start;
        const char *newline = static_cast<const char *>(memchr(first, NEWLINE, window));
        if (newline != nullptr) {
            return take(reader, static_cast<size_t>(newline - first) + 1, line, length);
        }
        if (window == MAX_LINE_LENGTH + 1 || (reader.at_end && pending > 0)) {
            return take(reader, window, line, length);
        }
        if (reader.at_end) {
            return read_result::end;
        }
        fill(reader);
        if (reader.failed) {
            reader.start = reader.end;
            return read_result::error;
        }
    }
}
