// Standard output, buffered by the program itself. Bytes are gathered in one large buffer and
// leave it when it fills, at every output_flush() and at output_finish(); on a terminal they
// also leave at each newline. A write error is reported once, and what follows is discarded.
// Into a regular file that standard error does not write to, writes start and end on whole
// blocks of the file but the last before a flush, the tail being kept for the next write: a
// file system takes whole blocks much faster. Into a pipe, a terminal or a file shared with
// standard error, every write of the program's own thread holds at most what a pipe holds by
// default, and so does the buffer where standard error shares the output, so that a diagnostic
// overtakes no more than that of the output. Into a pipe or a file that standard error does not
// share, a full buffer goes to the writer thread (pipeline/writer.h) while the next one fills,
// with the same cut of the writes into a file; every flush waits for it. With the thread, the
// buffer into such a pipe holds what the grown pipe does, and the thread writes it whole into a
// pipe that holds it.
#pragma once

#include "pipeline/writer.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <sys/stat.h>

// The sizes that the writes keep to, which the tests of the output take theirs from too.

/// As much as a pipe holds by default: each write of the program's own thread into a pipe, a
/// terminal or a file that standard error shares, and the buffer into a terminal, a device or
/// an output that standard error shares, where a diagnostic overtakes at most this much of the
/// output.
constexpr size_t STREAM_BUFFER_SIZE = size_t{64} * 1024;

/// The pipe that standard output writes into is grown to this when it is smaller, so that the
/// program runs ahead of its reader by more than one buffer and the two wait on each other less.
/// A larger pipe gained nothing more on the development machine.
constexpr size_t PIPE_SIZE = size_t{256} * 1024;

/// The buffer into a pipe that standard error does not share. Where the writer thread may take
/// the writes, it holds what the grown pipe does: a quarter as many hand-overs to the thread,
/// each of which may have to wake it. The thread writes it in one write into a pipe that holds
/// this much, else STREAM_BUFFER_SIZE at a time. Without the thread, what one write takes.
constexpr size_t PIPE_OUTPUT_BUFFER_SIZE = WRITER_THREAD_BUILT ? PIPE_SIZE : STREAM_BUFFER_SIZE;

/// Into a regular file, writes start and end on whole blocks of this size of the file, but the
/// last before a flush: a write that starts or ends inside a block of the file costs much more.
constexpr size_t FILE_BLOCK_SIZE = size_t{64} * 1024;

/// Into a regular file the buffer holds a whole write of this size and, after it, the room that
/// the passes ask for.
constexpr size_t FILE_WRITE_SIZE = size_t{256} * 1024;

/// Chooses the buffering from what standard output is: by line on a terminal, by file block
/// into a regular file, else by what a pipe holds; a pipe that holds less than 256 KiB is grown
/// to that.
void output_start();

/// Writes out what is buffered.
void output_flush();

/// Whether the writes are large ones into a regular file, cut to its blocks; else those of the
/// program's own thread hold no more than a pipe does by default.
bool output_takes_large_writes();

/// Whether the input open on `fd`, of the status `input`, is the regular file that standard
/// output writes into, with bytes left to read where it stands, or appended to by standard
/// output whatever it holds: reading it could read back what the run writes. Asks nothing more
/// of the system unless it is that file.
bool input_is_output(int fd, const struct stat &input);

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
/// built there. `minimum` is at most output_reserve_limit().
char *output_reserve(size_t minimum, size_t &room);

/// The most room that output_reserve() can make: the buffer, less the tail of a file block that
/// a write into a regular file keeps back.
size_t output_reserve_limit();

/// Takes whole lines built at output_reserve(); on a terminal they leave at once.
void output_commit_lines(size_t length);

/// Writes the record "name {value}" and its newline, the value given in parts.
void output_record(std::string_view name, std::initializer_list<std::string_view> value);
