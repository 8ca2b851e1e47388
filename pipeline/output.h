// Standard output, buffered by the program itself. Bytes are gathered in one large buffer and
// leave it when it fills, at every output_flush() and at output_finish(); on a terminal they
// also leave at each newline. A write error is reported once, and what follows is discarded.
// Into a regular file, every write but the last before a flush ends on a whole block of the
// file, the tail being kept for the next write: a file system copies whole blocks faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <sys/stat.h>

// A full buffer is as much as a pipe takes in one write; a larger one would only wait longer
// for the reader and stay resident for nothing.
constexpr size_t OUTPUT_BUFFER_SIZE = size_t{64} * 1024;
// The block of a regular file that writes are cut to.
constexpr size_t FILE_BLOCK_SIZE = 4096;

struct output_state {
    // Whole blocks of the buffer go to whole blocks of a file: a copy whose source lies a few
    // bytes before its destination within a page runs at half speed.
    alignas(FILE_BLOCK_SIZE) char buffer[OUTPUT_BUFFER_SIZE];
    size_t used;
    bool line_buffered;
    bool failed;
    bool overflowed; // bytes have left since the last output_flush() because the buffer was full
    bool to_file;    // a regular file, whose offset is followed
    bool appending;
    uint64_t file_offset; // where the next write lands, when to_file
    dev_t device;
    ino_t inode;
};

extern output_state standard_output;

/// Chooses the buffering: by line on a terminal, by block elsewhere.
void output_start();

/// Writes out what is buffered.
void output_flush();

/// Whether the input open on `fd` is the regular file that standard output writes into, with
/// bytes left to read where it stands, or appended to by standard output whatever it holds:
/// reading it could read back what the run writes. Asks nothing of the system unless standard
/// output is a regular file.
bool input_is_output(int fd);

/// Flushes and closes standard output at the end of the run, so that an error which only the
/// close reveals is reported too.
void output_finish();

void output_bytes_slow(const char *bytes, size_t length);

/// Writes a run of whole lines, which may be large. A run that would not fit in the buffer
/// goes out straight from where it lies, without a copy, after what is buffered; so does any
/// large run once the buffer has overflowed since the last flush. Output that fits in the
/// buffer therefore still leaves only at the flush, as with output_bytes().
void output_span(const char *bytes, size_t length);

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

/// The free end of the buffer when it has room for `length` bytes and output is not by line,
/// else null; output_commit() then takes what was built there.
inline char *output_room(size_t length)
{
    output_state &out = standard_output;
    if (length <= OUTPUT_BUFFER_SIZE - out.used && !out.line_buffered) {
        return out.buffer + out.used;
    }
    return nullptr;
}

inline void output_commit(size_t length)
{
    standard_output.used += length;
}

/// The free end of the buffer, after writing out what is buffered if fewer than `minimum`
/// bytes are free; `room` is set to the free bytes. output_commit_lines() then takes what was
/// built there.
char *output_reserve(size_t minimum, size_t &room);

/// Takes whole lines built at output_reserve(); on a terminal they leave at once.
void output_commit_lines(size_t length);

/// Writes the record "name {value}" and its newline, the value given in parts.
void output_record(std::string_view name, std::initializer_list<std::string_view> value);
