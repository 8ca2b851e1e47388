// Reading one input through the line stages to standard output.
#pragma once

#include "pipeline/diagnostics.h"

/// What the line stages do to every input of a run.
struct stage_settings {
    const char *record_name; // null when no record name was given; an empty name is a name
    bool strip_comments;
    bool screen_directives;
    bool blank_file_directives;
};

/// The stage settings that the options of a command line ask for, given as they were set: a
/// record name implies comment stripping and cancels directive screening, so that a record is
/// always built from a stripped line and never screened.
inline stage_settings derive_stage_settings(stage_settings options)
{
    if (options.record_name != nullptr) {
        options.strip_comments = true;
        options.screen_directives = false;
    }
    return options;
}

/// Reads the input named by path ("-" is standard input) line by line, runs the stages that
/// the settings switch on, and writes each line in the selected output form. The settings are
/// applied as they are given, which is as derive_stage_settings() makes them. Errors are
/// reported and set exit_status; standard output is flushed once the input has been read.
void process_file(const char *path, const stage_settings &stages);

/// Writes a newline when the last line written was the last of an input and had none, so that
/// a record written next starts a line of its own.
void end_open_line();
