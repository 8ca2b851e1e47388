// Reading one input through the line stages to standard output.
#pragma once

#include "pipeline/diagnostics.h"

/// Reads the input named by path ("-" is standard input) line by line, runs the stages that
/// the settings switch on, and writes each line in the selected output form. Errors are
/// reported and set exit_status; standard output is flushed once the input has been read.
/// record_name is null when no record name was given.
void process_file(const char *path, const char *record_name, bool strip_comments,
                  bool screen_directives, bool blank_file_directives);

/// Writes a newline when the last line written was the last of an input and had none, so that
/// a record written next starts a line of its own.
void end_open_line();
