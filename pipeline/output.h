// Standard output, buffered by the program itself. Bytes are gathered in one large buffer and
// leave it when it fills, at every output_flush() and at output_finish(); on a terminal they
// also leave at each newline. A write error is reported once, and what follows is discarded.
// Into a regular file, every write but the last before a flush ends on a whole block of the
// file, the tail being kept for the next write: a file system copies whole blocks faster.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

// A full buffer is as much as a pipe takes in one write; a larger one would only wait longer
// for the reader and stay resident for nothing.
constexpr size_t OUTPUT_BUFFER_SIZE = size_t{64} * 1024;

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

/// Writes bytes through the buffer; on a terminal, a newline among them writes it out.
void output_bytes(const char *bytes, size_t length);

/// Writes a run of whole lines, which may be large. A run that would not fit in the buffer
/// goes out straight from where it lies, without a copy, after what is buffered; so does any
/// large run once the buffer has overflowed since the last flush. Output that fits in the
/// buffer therefore still leaves only at the flush, as with output_bytes().
void output_span(const char *bytes, size_t length);

/// The free end of the buffer, after writing out what is buffered if fewer than `minimum`
/// bytes are free; `room` is set to the free bytes. output_commit_lines() then takes what was
/// built there.
char *output_reserve(size_t minimum, size_t &room);

/// Takes whole lines built at output_reserve(); on a terminal they leave at once.
void output_commit_lines(size_t length);

/// Writes the record "name {value}" and its newline, the value given in parts.
void output_record(std::string_view name, std::initializer_list<std::string_view> value);
