// Standard output, buffered by the program itself. Bytes are gathered in one large buffer and
// leave it when it fills, at every output_flush() and at output_finish(); on a terminal they
// also leave at each newline. A write error is reported once, and what follows is discarded.
#pragma once

#include <cstddef>
#include <cstring>

constexpr size_t OUTPUT_BUFFER_SIZE = size_t{128} * 1024;

struct output_state {
    char buffer[OUTPUT_BUFFER_SIZE];
    size_t used;
    bool line_buffered;
    bool failed;
};

extern output_state standard_output;

/// Chooses the buffering: by line on a terminal, by block elsewhere.
void output_start();

/// Writes out what is buffered.
void output_flush();

/// Flushes and closes standard output at the end of the run, so that an error which only the
/// close reveals is reported too.
void output_finish();

void output_bytes_slow(const char *bytes, size_t length);

inline void output_bytes(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    if (length <= OUTPUT_BUFFER_SIZE - out.used && !out.line_buffered) {
        memcpy(out.buffer + out.used, bytes, length);
        out.used += length;
        return;
    }
    output_bytes_slow(bytes, length);
}

inline void output_text(const char *text)
{
    output_bytes(text, strlen(text));
}
