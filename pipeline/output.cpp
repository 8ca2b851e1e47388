#include "pipeline/output.h"

#include "pipeline/diagnostics.h"

#include <cerrno>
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

void output_start()
{
    standard_output.line_buffered = isatty(STDOUT_FILENO) != 0;
}

void output_flush()
{
    write_all(standard_output.buffer, standard_output.used);
    standard_output.used = 0;
}

void output_bytes_slow(const char *bytes, size_t length)
{
    output_state &out = standard_output;
    if (out.failed) {
        return;
    }
    if (length > OUTPUT_BUFFER_SIZE - out.used) {
        output_flush();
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
