// The model that the tests and the fuzz targets hold the program to: what one input makes on
// standard output and standard error, built only from the scalar line transforms, composed in
// the order the stages run and written in the form the options select. It follows the options
// as they are set, by its own rule for a record name, and writes its diagnostics itself, so that
// a fault in how the driver derives the stage settings, or in how the program reports, still
// shows against it.
#pragma once

#include "transforms/text_format.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

/// A line holds at most this many bytes, its newline included: the program's own limit, which
/// the model compares lengths with itself rather than through the program's test of them.
constexpr size_t LINE_LIMIT = MAX_LINE_LENGTH;

/// The options of a run, as set on the command line; those not named are off.
struct options {
    std::optional<std::string_view> record_name = std::nullopt; // -n; an empty name is a name
    bool strip_comments = false;                                // -c
    bool screen_directives = false;                             // -s
    bool blank_file_directives = false;                         // -F
};

/// The arguments that set these options, as the program takes them before its operands.
std::vector<std::string> command_line(const options &set);

/// What a run writes to standard output and to standard error.
struct outcome {
    std::string out;
    std::string err;
};

/// An input split into lines: each runs up to and with its newline, the last one maybe without,
/// and none is over-long. An over-long line ends the input.
struct split_text {
    std::vector<std::string_view> lines; // those before an over-long line
    bool over_long = false;
};

split_text split_lines(std::string_view text);

/// Runs one line, with its newline if it has one, through the stages and into its output form,
/// adding what it writes and reports to `into`. It is line `number` of the input `name`.
void run_line(const options &set, std::string_view name, uint64_t number, std::string_view line,
              outcome &into);

/// Runs a whole input through the stages: every line, and then the report of an over-long one.
outcome run_input(const options &set, std::string_view name, std::string_view text);

/// What the program says about line `number` of the input `name`, without the newline: its own
/// name, `what`, the input's name and the line number. Every report of a line has this shape;
/// that of an over-long line (tests/line_limit.h) says more after it. Defined in this header, as
/// the line limit's helpers take it into programs that are not linked with the model.
inline std::string line_report(std::string_view what, std::string_view name, uint64_t number)
{
    std::string report = "cfgfilter: ";
    ((report += what) += name) += " line: ";
    return report += std::to_string(number);
}

/// The diagnostic that reports something about a line: line_report() and a newline.
std::string line_diagnostic(std::string_view what, std::string_view name, uint64_t number);

/// The words that report a rejected directive of `keyword`, before the input's name, as the
/// directive table gives them; empty for a keyword that is not rejected.
std::string_view directive_report(std::string_view keyword);

/// The record "name {value}" and its newline.
std::string record_of(std::string_view name, std::string_view value);

} // namespace model
