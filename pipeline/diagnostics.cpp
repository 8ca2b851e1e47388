#include "pipeline/diagnostics.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

const char *program_name = "cfgfilter";
int exit_status = 0;

void report_error(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above initialises it
    (void)vfprintf(stderr, format, arguments);
    va_end(arguments);
    exit_status = 1;
}

namespace {

// A diagnostic built up in one buffer, so that it leaves in one write like a line of
// unbuffered stdio; `used` counts what would not fit too.
struct message {
    char text[1024];
    size_t used;
};

void append(message &built, const char *text, size_t length)
{
    if (built.used <= sizeof built.text && length <= sizeof built.text - built.used) {
        memcpy(built.text + built.used, text, length);
    }
    built.used += length;
}

void append_text(message &built, const char *text)
{
    append(built, text, strlen(text));
}

void append_number(message &built, uint64_t number)
{
    char digits[20];
    size_t start = sizeof digits;
    do {
        digits[--start] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    append(built, digits + start, sizeof digits - start);
}

void write_message(const message &built)
{
    const char *text = built.text;
    size_t left = built.used;
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // as with stdio, a diagnostic that cannot be written is lost
        }
        text += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace

void report_line_error(const char *what, const char *display_name, uint64_t line_number)
{
    message built; // its text is filled as it is built
    built.used = 0;
    append_text(built, program_name);
    append(built, ": ", 2);
    append_text(built, what);
    append_text(built, display_name);
    append(built, " line: ", 7);
    append_number(built, line_number);
    append(built, "\n", 1);
    if (built.used > sizeof built.text) {
        report_error("%s: %s%s line: %" PRIu64 "\n", program_name, what, display_name, line_number);
        return;
    }
    write_message(built);
    exit_status = 1;
}
