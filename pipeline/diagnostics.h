// Process-wide state shared by every part of the program, and the one way errors are reported.
#pragma once

#include <cinttypes>

/// The name the program was invoked under; the first field of every diagnostic.
extern const char *program_name;

/// 0 until an error is reported, then 1 for the rest of the run.
extern int exit_status;

/// Writes a diagnostic to standard error and sets exit_status to 1. The format names
/// program_name explicitly, so each message reads in full where it is raised.
[[gnu::format(printf, 1, 2)]] void report_error(const char *format, ...);

/// Writes the diagnostic "NAME: <what><display_name> line: <line_number>" to standard error
/// and sets exit_status to 1, as report_error() would, but without a format to interpret: for
/// reports that may come once a line.
void report_line_error(const char *what, const char *display_name, uint64_t line_number);
