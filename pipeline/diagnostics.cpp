#include "pipeline/diagnostics.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

const char *program_name = "cfgfilter";
int exit_status = 0;

namespace {

// A diagnostic built up in one buffer; `used` counts what would not fit too.
struct message {
    char text[DIAGNOSTIC_BUFFER_SIZE];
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

// Every diagnostic begins with the name the program was run under.
void begin_message(message &built)
{
    built.used = 0;
    append_text(built, program_name);
    append(built, ": ", 2);
}

// Formats the rest of the message after what is built; false when it does not fit.
bool append_formatted(message &built, const char *format, va_list arguments)
{
    const size_t room = built.used < sizeof built.text ? sizeof built.text - built.used : 0;
    char *const end = room > 0 ? built.text + built.used : nullptr;
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the caller's va_start initialises it
    const int length = vsnprintf(end, room, format, arguments);
    if (length < 0 || static_cast<size_t>(length) >= room) {
        return false;
    }
    built.used += static_cast<size_t>(length);
    return true;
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

void report(const char *format, ...)
{
    message built; // its text is filled as it is built
    begin_message(built);
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    if (append_formatted(built, format, arguments)) {
        write_message(built);
    } else { // too long for one buffer: in pieces, as stdio writes it
        (void)fprintf(stderr, "%s: ", program_name);
        (void)vfprintf(stderr, format, again);
    }
    va_end(again);
    va_end(arguments);
    exit_status = 1;
}

void report_line_error(const char *what, const char *display_name, uint64_t line_number)
{
    message built; // its text is filled as it is built
    begin_message(built);
    append_text(built, what);
    append_text(built, display_name);
    append(built, " line: ", 7);
    append_number(built, line_number);
    append(built, "\n", 1);
    if (built.used > sizeof built.text) {
        report("%s%s line: %" PRIu64 "\n", what, display_name, line_number);
        return;
    }
    write_message(built);
    exit_status = 1;
}
