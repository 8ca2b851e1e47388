#include "tests/model.h"

#include "tests/line_limit.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include <utility>

namespace model {

namespace {

// A record name implies comment stripping and cancels directive screening: a record is always
// built from a stripped line and never screened.
bool strips(const options &set)
{
    return set.strip_comments || set.record_name.has_value();
}

bool screens(const options &set)
{
    return set.screen_directives && !set.record_name.has_value();
}

// The reject stage: a line that opens a directive to reject is emptied and reported, in the
// words the directive table gives for its keyword.
void reject_directive(std::string_view name, uint64_t number, std::string &line, outcome &into)
{
    for (const directive &each : DIRECTIVES) {
        if (each.action == directive_action::reject &&
            match_directive(line.data(), line.size(), each.keyword)) {
            into.err += line_diagnostic(each.report, name, number);
            line.clear();
            return;
        }
    }
}

// The three output forms: a record for a line that is not empty, a stripped line with a newline
// whatever it holds, or the line as it was read.
void write_line(const options &set, const std::string &line, outcome &into)
{
    if (set.record_name.has_value()) {
        if (!line.empty()) {
            into.out += record_of(*set.record_name, line);
        }
        return;
    }
    into.out += line;
    if (strips(set)) {
        into.out += '\n';
    }
}

} // namespace

std::vector<std::string> command_line(const options &set)
{
    std::vector<std::string> arguments;
    if (set.record_name.has_value()) {
        arguments = {"-n", std::string(*set.record_name)};
    }
    for (const auto &[on, option] :
         {std::pair{set.strip_comments, "-c"}, std::pair{set.screen_directives, "-s"},
          std::pair{set.blank_file_directives, "-F"}}) {
        if (on) {
            arguments.emplace_back(option);
        }
    }
    return arguments;
}

split_text split_lines(std::string_view text)
{
    split_text split;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const size_t length = newline == std::string_view::npos ? text.size() : newline + 1;
        if (length > LINE_LIMIT) {
            split.over_long = true;
            break;
        }
        split.lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return split;
}

void run_line(const options &set, std::string_view name, uint64_t number, std::string_view line,
              outcome &into)
{
    std::string staged(line);
    if (strips(set)) {
        staged.resize(strip_comment(staged.data(), staged.size()));
    }
    if (set.blank_file_directives) {
        staged.resize(blank_file_directive(staged.data(), staged.size()));
    }
    if (set.record_name.has_value()) {
        staged.resize(normalize_list(staged.data(), staged.size()));
    }
    if (screens(set)) {
        reject_directive(name, number, staged, into);
    }
    write_line(set, staged, into);
}

outcome run_input(const options &set, std::string_view name, std::string_view text)
{
    const split_text split = split_lines(text);
    outcome expected;
    uint64_t number = 0;
    for (const std::string_view line : split.lines) {
        run_line(set, name, ++number, line, expected);
    }
    if (split.over_long) {
        expected.err += over_long_report(name, number + 1);
    }
    return expected;
}

std::string line_diagnostic(std::string_view what, std::string_view name, uint64_t number)
{
    return line_report(what, name, number) += '\n';
}

std::string_view directive_report(std::string_view keyword)
{
    for (const directive &each : DIRECTIVES) {
        if (each.keyword == keyword && each.action == directive_action::reject) {
            return each.report;
        }
    }
    return {};
}

std::string record_of(std::string_view name, std::string_view value)
{
    std::string record(name);
    return record.append(RECORD_OPEN).append(value).append(RECORD_CLOSE);
}

} // namespace model
