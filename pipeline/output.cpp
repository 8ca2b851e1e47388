#include "pipeline/output.h"

#include "pipeline/diagnostics.h"
#include "pipeline/record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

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

output_state standard_output;

} // namespace

static void report_write_error(int error)
{
    if (!standard_output.failed) {
        standard_output.failed = true;
        report("error writing standard output: %s\n", strerror(error));
    }
}

// Writes the two parts, the second after the first, carrying on after short writes.
static void write_both(const char *first, size_t first_length, const char *second,
                       size_t second_length)
{
    output_state &out = standard_output;
    while (first_length + second_length > 0 && !out.failed) {
        ssize_t written = 0;
        if (first_length == 0) {
            written = write(STDOUT_FILENO, second, second_length);
        } else if (second_length == 0) {
            written = write(STDOUT_FILENO, first, first_length);
        } else {
            iovec parts[2] = {{const_cast<char *>(first), first_length},
                              {const_cast<char *>(second), second_length}};
            written = writev(STDOUT_FILENO, parts, 2);
        }
        if (written < 0) {
            if (errno != EINTR) {
                report_write_error(errno);
            }
            continue;
        }
        auto taken = static_cast<size_t>(written);
        out.file_offset += taken;
        const size_t from_first = std::min(taken, first_length);
        first += from_first;
        first_length -= from_first;
        taken -= from_first;
        second += taken;
        second_length -= taken;
    }
}

// Below this a run is copied into the buffer like any other bytes: a system call costs more
// than copying a few kilobytes.
constexpr size_t DIRECT_WRITE_MIN = OUTPUT_BUFFER_SIZE / 4;

// How many of `total` bytes to write so that the write ends on a block of the output file: all
// of them, unless that leaves fewer than `room` bytes free in the buffer for the rest.
static size_t block_cut(size_t total, size_t room)
{
    const output_state &out = standard_output;
    if (!out.to_file || out.failed) {
        return total;
    }
    const uint64_t end = out.file_offset + total;
    const uint64_t block_end = end - end % FILE_BLOCK_SIZE;
    const size_t cut = block_end > out.file_offset ? block_end - out.file_offset : 0;
    return total - cut + room > OUTPUT_BUFFER_SIZE ? total : cut;
}

// Writes what is buffered and then `length` bytes from `bytes`, keeping in the buffer what
// block_cut() leaves for the next write.
static void write_out(const char *bytes, size_t length, size_t room)
{
    output_state &out = standard_output;
    const size_t total = out.used + length;
    const size_t cut = block_cut(total, room);
    const size_t from_buffer = std::min(cut, out.used);
    const size_t from_bytes = cut - from_buffer;
    write_both(out.buffer, from_buffer, bytes, from_bytes);
    if (out.failed || cut == total) {
        out.used = 0;
        return;
    }
    const size_t kept = out.used - from_buffer;
    memmove(out.buffer, out.buffer + from_buffer, kept);
    if (length > from_bytes) {
        memcpy(out.buffer + kept, bytes + from_bytes, length - from_bytes);
    }
    out.used = total - cut;
}

static void output_bytes_slow(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    if (out.failed) {
        return;
    }
    if (length >= OUTPUT_BUFFER_SIZE) {
        out.overflowed = true;
        write_out(bytes, length, 0);
        return;
    }
    if (length > OUTPUT_BUFFER_SIZE - out.used) {
        write_out(nullptr, 0, length);
        out.overflowed = true;
    }
    memcpy(out.buffer + out.used, bytes, length);
    out.used += length;
    if (out.line_buffered && memchr(bytes, NEWLINE, length) != nullptr) {
        output_flush();
    }
}

// Most bytes fit the buffer as it is, which takes a copy and no more.
void output_bytes(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    if (length <= OUTPUT_BUFFER_SIZE - out.used && !out.line_buffered) {
        memcpy(out.buffer + out.used, bytes, length);
        out.used += length;
        return;
    }
    output_bytes_slow(bytes, length);
}

void output_span(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    const bool fits = length <= OUTPUT_BUFFER_SIZE - out.used;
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
    if (OUTPUT_BUFFER_SIZE - out.used < minimum) {
        write_out(nullptr, 0, minimum);
        out.overflowed = true;
    }
    room = OUTPUT_BUFFER_SIZE - out.used;
    return out.buffer + out.used;
}

void output_commit_lines(size_t length)
{
    standard_output.used += length;
    if (standard_output.line_buffered && length > 0) {
        output_flush();
    }
}

void output_start()
{
    output_state &out = standard_output;
    out.line_buffered = isatty(STDOUT_FILENO) != 0;
    struct stat file = {};
    if (fstat(STDOUT_FILENO, &file) != 0 || !S_ISREG(file.st_mode)) {
        return;
    }
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    out.appending = flags >= 0 && (flags & O_APPEND) != 0;
    const off_t offset = out.appending ? file.st_size : lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (offset >= 0) {
        out.to_file = true;
        out.file_offset = static_cast<uint64_t>(offset);
        out.device = file.st_dev;
        out.inode = file.st_ino;
    }
}

// The size and the read offset are taken as the input is about to be read: the file grows with
// every flush into it, and a named input is read from its start, standard input from wherever
// it stands. With no byte after that point the input ends at its first read, before anything is
// flushed; appended to, the file has every flush land after that point, whatever it holds.
bool input_is_output(int fd)
{
    const output_state &out = standard_output;
    if (!out.to_file) {
        return false;
    }
    struct stat input = {};
    if (fstat(fd, &input) != 0 || !S_ISREG(input.st_mode) || input.st_dev != out.device ||
        input.st_ino != out.inode) {
        return false;
    }
    if (out.appending) {
        return true;
    }
    const off_t read_from = lseek(fd, 0, SEEK_CUR);
    return read_from < 0 || input.st_size > read_from;
}

void output_flush()
{
    output_state &out = standard_output;
    write_both(out.buffer, out.used, nullptr, 0);
    out.used = 0;
    out.overflowed = false;
}

void output_finish()
{
    output_flush();
    // A descriptor that was closed before the run is an error only if something was to be
    // written to it, and that has been reported by the flush already.
    if (close(STDOUT_FILENO) != 0 && errno != EBADF && errno != EINTR) {
        report_write_error(errno);
    }
}

// The free end of the buffer when it has room for `length` bytes and output is not by line,
// else null; output_commit() then takes what was built there.
static char *output_room(size_t length)
{
    output_state &out = standard_output;
    if (length <= OUTPUT_BUFFER_SIZE - out.used && !out.line_buffered) {
        return out.buffer + out.used;
    }
    return nullptr;
}

static void output_commit(size_t length)
{
    standard_output.used += length;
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
