// Process-wide state shared by every part of the program, and the one way errors are reported.
#pragma once

#include <cinttypes>
#include <cstddef>

/// The name the program was invoked under; the first field of every diagnostic.
extern const char *program_name;

/// 0 until an error is reported, then 1 for the rest of the run.
extern int exit_status;

/// The buffer a diagnostic is built in, so that it leaves in one write, as stdio writes up to
/// 8 KiB of a line to the unbuffered standard error.
constexpr size_t DIAGNOSTIC_BUFFER_SIZE = 8192;

/// Writes "NAME: " and the message to standard error, in one write unless it is longer than
/// DIAGNOSTIC_BUFFER_SIZE, and sets exit_status to 1.
[[gnu::format(printf, 1, 2)]] void report(const char *format, ...);

/// Writes the diagnostic "NAME: <what><display_name> line: <line_number>" as report() would,
/// but without a format to interpret: for reports that may come once a line.
void report_line_error(const char *what, const char *display_name, uint64_t line_number);
