#include "pipeline/output.h"

#include "pipeline/diagnostics.h"
#include "pipeline/record.h"

#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

output_state standard_output;

static void report_write_error(int error)
{
    if (!standard_output.failed) {
        standard_output.failed = true;
        report_error("%s: error writing standard output: %s\n", program_name, strerror(error));
    }
}

static void write_all(const char *bytes, size_t length)
{
    while (length > 0 && !standard_output.failed) {
        const ssize_t written = write(STDOUT_FILENO, bytes, length);
        if (written < 0) {
            if (errno != EINTR) {
                report_write_error(errno);
            }
            continue;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

// Below this a run is copied into the buffer like any other bytes: a system call costs more
// than copying a few kilobytes.
constexpr size_t DIRECT_WRITE_MIN = OUTPUT_BUFFER_SIZE / 4;

static void write_buffer()
{
    write_all(standard_output.buffer, standard_output.used);
    standard_output.used = 0;
}

// The buffered bytes and the run, in one system call when it takes them all.
static void write_buffer_and(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    if (out.used == 0 || out.failed) {
        out.used = 0;
        write_all(bytes, length);
        return;
    }
    iovec parts[2] = {{out.buffer, out.used}, {const_cast<char *>(bytes), length}};
    ssize_t written = 0;
    do {
        written = writev(STDOUT_FILENO, parts, 2);
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
        report_write_error(errno);
        return;
    }
    const auto taken = static_cast<size_t>(written);
    if (taken < out.used) {
        memmove(out.buffer, out.buffer + taken, out.used - taken);
        out.used -= taken;
        write_buffer();
        write_all(bytes, length);
        return;
    }
    const size_t sent = taken - out.used;
    out.used = 0;
    write_all(bytes + sent, length - sent);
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
    write_buffer_and(bytes, length);
}

char *output_reserve(size_t minimum, size_t &room)
{
    output_state &out = standard_output;
    if (OUTPUT_BUFFER_SIZE - out.used < minimum) {
        write_buffer();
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
    standard_output.line_buffered = isatty(STDOUT_FILENO) != 0;
}

void output_flush()
{
    write_buffer();
    standard_output.overflowed = false;
}

void output_bytes_slow(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    if (out.failed) {
        return;
    }
    if (length > OUTPUT_BUFFER_SIZE - out.used) {
        write_buffer();
        out.overflowed = true;
    }
    if (length >= OUTPUT_BUFFER_SIZE) {
        write_all(bytes, length);
        return;
    }
    memcpy(out.buffer + out.used, bytes, length);
    out.used += length;
    if (out.line_buffered && memchr(bytes, '\n', length) != nullptr) {
        output_flush();
    }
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
