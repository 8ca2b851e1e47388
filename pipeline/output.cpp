#include "pipeline/output.h"

#include "pipeline/diagnostics.h"
#include "pipeline/kernel.h"
#include "pipeline/output_target.h"
#include "pipeline/record.h"
#include "pipeline/writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The buffer starts on a page, as do the blocks of the file its first byte is written to: a copy
// whose source lies a few bytes before its destination within a page runs at half speed.
constexpr size_t PAGE_SIZE = 4096;

// The most room that a pass asks to find free before it writes into the buffer, at the line
// limit: the strip pass's, or the record pass's for a name of no length, which asks for as much
// more as its name is long.
constexpr size_t PASS_ROOM = std::max(STRIP_PASS_ROOM, record_pass_room(0));
static_assert(STRIP_PASS_ROOM <= STREAM_BUFFER_SIZE,
              "the least buffer has the room that the strip pass asks for at every call");

// Into a regular file the buffer holds a whole write and, after it, the room that the passes
// ask for, in whole pages, so that the write leaves only the tail of a block behind.
// The rest of the last page serves a record name of a few thousand bytes; with a longer one, the
// writes of the record pass may come out a block or more short of a whole one.
constexpr size_t FILE_BUFFER_SIZE =
    FILE_WRITE_SIZE + (PASS_ROOM + PAGE_SIZE - 1) / PAGE_SIZE * PAGE_SIZE;
static_assert(FILE_BUFFER_SIZE - FILE_WRITE_SIZE >= PASS_ROOM,
              "a whole write into a file leaves the room that a pass asks for after it");
static_assert(FILE_BUFFER_SIZE > 2 * FILE_BLOCK_SIZE,
              "a buffer into a file holds the tail of a block kept back and room after it");

static_assert(PIPE_OUTPUT_BUFFER_SIZE <= FILE_BUFFER_SIZE, "every buffer is one of a file's size");

// With the writer thread, the passes fill one buffer while the writer writes those before it.
constexpr size_t BUFFER_COUNT = WRITER_THREAD_BUILT ? WRITER_BUFFER_COUNT : 1;
static_assert(FILE_BUFFER_SIZE % PAGE_SIZE == 0, "every buffer starts on a page");

// Apart from the state, which has a value to start with, so that the buffers take no room in the
// program file and no page of them is touched before it is written.
alignas(PAGE_SIZE) char buffers[BUFFER_COUNT][FILE_BUFFER_SIZE];

struct output_state {
    size_t capacity = STREAM_BUFFER_SIZE; // of the buffer as this output uses it
    size_t used;
    bool line_buffered;
    bool failed;
    bool overflowed;  // bytes have left since the last output_flush() because the buffer was full
    bool file_blocks; // writes are cut to the blocks of a regular file, whose offset is followed
    uint64_t file_offset; // where the next write lands, when file_blocks
    size_t pipe_size;     // what the pipe holds, once grown; 0 where unknown
    bool writer_allowed;  // the writer thread may take the writes, once a buffer is full
    bool writer_running;
    uint64_t handed;            // buffers handed to the writer, which takes them in turn
    char *filling = buffers[0]; // the buffer being filled, the next after those handed
    output_target target;
};

output_state standard_output;

// The buffer being filled, never null, as the checks of the code are told.
[[gnu::returns_nonnull]] char *buffer()
{
    return standard_output.filling;
}

} // namespace

static void report_write_error(int error)
{
    if (!standard_output.failed) {
        standard_output.failed = true;
        report("error writing standard output: %s\n", strerror(error));
    }
}

// What one write of the program's own thread may take: all that is asked into a regular file
// cut to blocks, else what a pipe holds by default. The writer thread's are writer_write()'s.
static size_t write_limit()
{
    return standard_output.file_blocks ? SIZE_MAX : STREAM_BUFFER_SIZE;
}

// Writes the two parts, the second after the first, in writes of at most `limit` bytes, carrying
// on after short writes; 0, or the error of the write that failed. Called by the writer thread
// too, so it keeps to its arguments.
static int write_both(const char *first, size_t first_length, const char *second,
                      size_t second_length, size_t limit)
{
    while (first_length + second_length > 0) {
        const size_t first_part = std::min(first_length, limit);
        const size_t second_part = std::min(second_length, limit - first_part);
        ssize_t written = 0;
        if (first_part == 0) {
            written = write(STDOUT_FILENO, second, second_part);
        } else if (second_part == 0) {
            written = write(STDOUT_FILENO, first, first_part);
        } else {
            iovec parts[2] = {{const_cast<char *>(first), first_part},
                              {const_cast<char *>(second), second_part}};
            written = writev(STDOUT_FILENO, parts, 2);
        }
        if (written < 0) {
            if (errno != EINTR) {
                return errno;
            }
            continue;
        }
        auto taken = static_cast<size_t>(written);
        const size_t from_first = std::min(taken, first_length);
        first += from_first;
        first_length -= from_first;
        taken -= from_first;
        second += taken;
        second_length -= taken;
    }
    return 0;
}

// What the writer thread writes with, its write limit chosen as the thread starts: it reads
// nothing of the state, which the program's thread changes.
template <size_t limit> static int write_whole(const char *bytes, size_t length)
{
    return write_both(bytes, length, nullptr, 0, limit);
}

// Writes the two parts in this thread, unless a write has failed.
static void write_here(const char *first, size_t first_length, const char *second,
                       size_t second_length)
{
    output_state &out = standard_output;
    if (out.failed) {
        return;
    }
    const int error = write_both(first, first_length, second, second_length, write_limit());
    if (error != 0) {
        report_write_error(error);
    }
    out.file_offset += first_length + second_length;
}

static void take_writer_error(int error)
{
    if (error != 0) {
        report_write_error(error);
    }
}

// Waits until the writer thread has written everything handed to it, so that what follows is
// written after it, and reports the error it met.
static void settle_writer()
{
    if (standard_output.writer_running) {
        take_writer_error(writer_wait(0));
    }
}

// Below this a run is copied into the buffer like any other bytes: a system call costs more
// than copying a few kilobytes.
constexpr size_t DIRECT_WRITE_MIN = STREAM_BUFFER_SIZE / 4;

// How many of `total` bytes to write so that the write ends on a block of the output file: all
// of them, unless that leaves fewer than `room` bytes free in the buffer for the rest.
static size_t block_cut(size_t total, size_t room)
{
    const output_state &out = standard_output;
    if (!out.file_blocks || out.failed) {
        return total;
    }
    const uint64_t end = out.file_offset + total;
    const uint64_t block_end = end - end % FILE_BLOCK_SIZE;
    const size_t cut = block_end > out.file_offset ? block_end - out.file_offset : 0;
    return total - cut + room > out.capacity ? total : cut;
}

// How the writer thread writes each buffer handed to it: whole, into a regular file as
// block_cut() cut it and into a pipe that holds a whole buffer; into a smaller pipe, what a pipe
// holds by default at a time. In writes of that size into a pipe that holds more, the thread and
// the pipe's reader take the pipe's lock in turn, and the thread spins on it while the reader
// empties the pipe.
static write_function writer_write()
{
    const output_state &out = standard_output;
    const bool whole = out.file_blocks || out.pipe_size >= PIPE_OUTPUT_BUFFER_SIZE;
    return whole ? write_whole<SIZE_MAX> : write_whole<STREAM_BUFFER_SIZE>;
}

// Hands the full buffer to the writer thread, started at the first, and goes on in the next
// buffer, once the writer is done with it, from what block_cut() keeps back. False where the
// writes stay in this thread.
static bool hand_to_writer(size_t room)
{
    output_state &out = standard_output;
    if (!out.writer_allowed || out.failed) {
        return false;
    }
    if (!out.writer_running) {
        out.writer_running = writer_start(writer_write());
        out.writer_allowed = out.writer_running;
        if (!out.writer_running) {
            return false;
        }
    }
    const size_t cut = block_cut(out.used, room);
    const char *const full = buffer();
    writer_hand(full, cut);
    out.file_offset += cut;
    out.handed++;
    out.filling = buffers[out.handed % BUFFER_COUNT];
    // The next buffer was handed on BUFFER_COUNT hand-overs ago: it is written once fewer wait.
    take_writer_error(writer_wait(BUFFER_COUNT - 1));
    out.used = out.failed ? 0 : out.used - cut;
    memcpy(buffer(), full + cut, out.used);
    return true;
}

// Writes what is buffered and then `length` bytes from `bytes`, keeping in the buffer what
// block_cut() leaves for the next write. A full buffer alone goes to the writer thread where it
// runs; bytes from elsewhere are written here, after everything handed to it, as they may be
// overwritten once this returns.
static void write_out(const char *bytes, size_t length, size_t room)
{
    output_state &out = standard_output;
    if (length == 0 && hand_to_writer(room)) {
        return;
    }
    settle_writer();
    const size_t total = out.used + length;
    const size_t cut = block_cut(total, room);
    const size_t from_buffer = std::min(cut, out.used);
    const size_t from_bytes = cut - from_buffer;
    write_here(buffer(), from_buffer, bytes, from_bytes);
    if (out.failed || cut == total) {
        out.used = 0;
        return;
    }
    const size_t kept = out.used - from_buffer;
    memmove(buffer(), buffer() + from_buffer, kept);
    if (length > from_bytes) {
        memcpy(buffer() + kept, bytes + from_bytes, length - from_bytes);
    }
    out.used = total - cut;
}

bool output_takes_large_writes()
{
    return standard_output.file_blocks;
}

size_t output_reserve_limit()
{
    const output_state &out = standard_output;
    return out.file_blocks ? out.capacity - FILE_BLOCK_SIZE : out.capacity;
}

static void output_bytes_slow(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    if (out.failed) {
        return;
    }
    if (length >= output_reserve_limit()) {
        out.overflowed = true;
        write_out(bytes, length, 0);
        return;
    }
    if (length > out.capacity - out.used) {
        write_out(nullptr, 0, length);
        out.overflowed = true;
    }
    memcpy(buffer() + out.used, bytes, length);
    out.used += length;
    if (out.line_buffered && memchr(bytes, NEWLINE, length) != nullptr) {
        output_flush();
    }
}

// The free end of the buffer when it has room for `length` bytes and output is not by line,
// else null; output_commit() then takes what was built there.
static char *output_room(size_t length)
{
    output_state &out = standard_output;
    if (length <= out.capacity - out.used && !out.line_buffered) {
        return buffer() + out.used;
    }
    return nullptr;
}

static void output_commit(size_t length)
{
    standard_output.used += length;
}

// Most bytes fit the buffer as it is, which takes a copy and no more.
void output_bytes(const char *bytes, size_t length)
{
    char *at = output_room(length);
    if (at != nullptr) {
        memcpy(at, bytes, length);
        output_commit(length);
        return;
    }
    output_bytes_slow(bytes, length);
}

void output_span(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    const bool fits = length <= out.capacity - out.used;
    if (out.failed || length < DIRECT_WRITE_MIN || out.line_buffered || (fits && !out.overflowed)) {
        output_bytes(bytes, length);
        return;
    }
    out.overflowed = true;
    write_out(bytes, length, 0);
}

char *output_reserve(size_t minimum, size_t &room)
{
    output_state &out = standard_output;
    if (out.capacity - out.used < minimum) {
        write_out(nullptr, 0, minimum);
        out.overflowed = true;
    }
    room = out.capacity - out.used;
    return buffer() + out.used;
}

void output_commit_lines(size_t length)
{
    standard_output.used += length;
    if (standard_output.line_buffered && length > 0) {
        output_flush();
    }
}

// Into a regular file the writes are cut to its blocks, but not where standard error writes into
// it too: each diagnostic moves the end of the file, and the output must keep to the buffer of a
// pipe, which decides how far a diagnostic can overtake it. For the same reason the writer thread,
// which lets a diagnostic overtake the buffers it holds too, takes the writes only into a pipe or
// a file that standard error does not share; a terminal wants each line as it is made, and a
// device such as /dev/null writes so fast that a thread would only cost.
void output_start()
{
    output_state &out = standard_output;
    out.target = find_output_target();
    out.line_buffered = out.target.terminal;
    if (out.target.pipe) {
        out.pipe_size = grow_output_pipe(PIPE_SIZE);
    }
    if (out.target.regular_file && !out.target.shares_standard_error) {
        out.file_blocks = true;
        out.file_offset = out.target.offset;
        out.capacity = FILE_BUFFER_SIZE;
    }
    out.writer_allowed = WRITER_THREAD_BUILT && (out.target.pipe || out.file_blocks) &&
                         !out.target.shares_standard_error;
    if (out.writer_allowed && out.target.pipe) {
        out.capacity = PIPE_OUTPUT_BUFFER_SIZE;
    }
}

// The size and the read offset are taken as the input is about to be read: the file grows with
// every flush into it, and a named input is read from its start, standard input from wherever
// it stands. With no byte after that point the input ends at its first read, before anything is
// flushed; appended to, the file has every flush land after that point, whatever it holds.
bool input_is_output(int fd, const struct stat &input)
{
    const output_target &target = standard_output.target;
    if (!target.regular_file || !S_ISREG(input.st_mode) || input.st_dev != target.device ||
        input.st_ino != target.inode) {
        return false;
    }
    if (target.appending) {
        return true;
    }
    off_t size = input.st_size;
    if (standard_output.writer_running) {
        // The file as it is once it holds everything that was handed to the writer thread.
        settle_writer();
        struct stat now = {};
        size = fstat(fd, &now) == 0 ? now.st_size : size;
    }
    const off_t read_from = lseek(fd, 0, SEEK_CUR);
    return read_from < 0 || size > read_from;
}

void output_flush()
{
    output_state &out = standard_output;
    settle_writer();
    write_here(buffer(), out.used, nullptr, 0);
    out.used = 0;
    out.overflowed = false;
}

void output_finish()
{
    output_flush();
    if (standard_output.writer_running) {
        writer_stop();
    }
    // A descriptor that was closed before the run is an error only if something was to be
    // written to it, and that has been reported by the flush already.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
        report_write_error(errno);
    }
}

void output_record(std::string_view name, std::initializer_list<std::string_view> value)
{
    size_t value_length = 0;
    for (const std::string_view part : value) {
        value_length += part.size();
    }
    char *at = output_room(name.size() + RECORD_OPEN.size() + value_length + RECORD_CLOSE.size());
    if (at == nullptr) { // no room, or a terminal: in pieces, which output_bytes() flushes
        output_bytes(name.data(), name.size());
        output_bytes(RECORD_OPEN.data(), RECORD_OPEN.size());
        for (const std::string_view part : value) {
            output_bytes(part.data(), part.size());
        }
        output_bytes(RECORD_CLOSE.data(), RECORD_CLOSE.size());
        return;
    }
    char *const start = at;
    at = put_record_head(at, name);
    for (const std::string_view part : value) {
        memcpy(at, part.data(), part.size());
        at += part.size();
    }
    at = put_record_tail(at);
    output_commit(static_cast<size_t>(at - start));
}
