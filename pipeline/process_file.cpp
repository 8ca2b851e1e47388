#include "pipeline/pipeline.h"

#include "pipeline/kernel.h"
#include "pipeline/output.h"
#include "pipeline/reader.h"
#include "transforms/transforms.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The stage settings as the passes take them.
struct line_settings {
    bool named_records; // a record name was given, even an empty one
    std::string_view record_name;
    bool strip_comments;
    bool screen_directives;
    bool blank_file_directives;
};

// Standard input keeps its reader, and with it the bytes read ahead, from one mention of "-"
// to the next; named inputs share the other buffer, one at a time. The passes load whole blocks
// past the end of what they take, so the buffers have room for them past their end.
char stdin_buffer[INPUT_BUFFER_SIZE + PASS_OVERRUN];
char file_buffer[INPUT_BUFFER_SIZE + PASS_OVERRUN];
// What is made of a slow input so far leaves before the program waits for more of it.
line_reader stdin_reader = make_reader(STDIN_FILENO, stdin_buffer, output_flush);
line_reader file_reader = make_reader(-1, file_buffer, output_flush);

// The plain form wrote a last line without a newline, which a record must not run on to.
bool line_left_open = false;

size_t run_stages(const line_settings &settings, const char *display_name, uint64_t line_number,
                  char *line, size_t length)
{
    if (settings.strip_comments) {
        length = strip_comment(line, length);
    }
    if (settings.blank_file_directives) {
        length = blank_file_directive(line, length);
    }
    if (settings.screen_directives) {
        length = reject_bogus_directive(display_name, line_number, line, length);
    }
    return length;
}

void write_record(const line_settings &settings, char *line, size_t length)
{
    length = normalize_list(line, length);
    if (length > 0) {
        output_record(settings.record_name, {std::string_view(line, length)});
    }
}

void write_line(const line_settings &settings, char *line, size_t length)
{
    if (settings.named_records) {
        write_record(settings, line, length);
    } else if (settings.strip_comments) {
        output_bytes(line, length);
        output_bytes(&NEWLINE, 1);
    } else {
        output_bytes(line, length);
        // Only the last line of an input can end without a newline.
        line_left_open = length > 0 && line[length - 1] != NEWLINE;
    }
}

// Without comment stripping or records: writes the lines at the front of the reader's buffer
// that the directive stages leave as they are in runs, each in one go, and hands the lines
// between them to the stages. Stops where read_line() has to take over: at a line that the
// scan does not see whole, or that is over-long.
void pass_lines_in_runs(line_reader &reader, const line_settings &settings,
                        const char *display_name, uint64_t &line_number)
{
    const directive_rules rules = {settings.blank_file_directives, settings.screen_directives};
    const kernel &passes = active_kernel();
    size_t pending = 0;
    char *bytes = reader_pending(reader, pending);
    line_scan scan = scan_start(bytes, pending, rules);
    // Unless the stages may report on the line, it is written in one span with the run before
    // it; a report must follow the lines before it on a terminal.
    const bool in_one_span = !settings.screen_directives;
    for (;;) {
        const scan_step step = passes.scan(scan);
        line_number += step.lines;
        if (step.next_line_length == 0 || !in_one_span) {
            output_span(bytes, step.unchanged_length);
            bytes += step.unchanged_length;
            if (step.next_line_length == 0) {
                break;
            }
        }
        line_number++;
        char *line = in_one_span ? bytes + step.unchanged_length : bytes;
        const size_t length =
            run_stages(settings, display_name, line_number, line, step.next_line_length);
        if (in_one_span) {
            output_span(bytes, step.unchanged_length + length);
        } else {
            write_line(settings, line, length);
        }
        bytes = line + step.next_line_length;
    }
    reader_skip(reader, static_cast<size_t>(bytes - reader_pending(reader, pending)));
}

// As records, the lines at the front of the reader's buffer are taken in batches, each
// record built where it is to go in the output buffer. Stops where read_line() has to take
// over: at a line that the buffer does not hold whole, or that is over-long, and at once where
// a record might not fit in the output buffer at all.
void pass_records(line_reader &reader, const line_settings &settings, uint64_t &line_number)
{
    const record_format format = {settings.record_name, settings.blank_file_directives};
    const size_t most = record_pass_room(format.name.size());
    const kernel &passes = active_kernel();
    if (most > output_reserve_limit()) {
        return;
    }
    for (;;) {
        size_t pending = 0;
        const char *bytes = reader_pending(reader, pending);
        size_t room = 0;
        char *out = output_reserve(most, room);
        const record_batch batch = passes.records(bytes, pending, format, out, room);
        output_commit_lines(batch.written);
        reader_skip(reader, batch.taken);
        line_number += batch.lines;
        if (batch.stalled || batch.lines == 0) {
            return;
        }
    }
}

// With comments stripped, runs of whole lines are stripped in one pass straight into the output
// buffer, as much of the reader's buffer at a time as the output buffer has room for. A run ends
// with a directive to reject, which is reported here, after the lines before it have gone to
// the output; the pass leaves the lines it cannot see whole to read_line().
void strip_lines_in_runs(line_reader &reader, const directive_rules &rules,
                         const char *display_name, uint64_t &line_number)
{
    const kernel &passes = active_kernel();
    for (;;) {
        size_t pending = 0;
        const char *bytes = reader_pending(reader, pending);
        size_t room = 0;
        char *out = output_reserve(STRIP_PASS_ROOM, room);
        const size_t length = std::min(pending, room - PASS_OVERRUN);
        const stripped_run run = passes.strip(bytes, length, out, rules);
        output_commit_lines(run.written);
        reader_skip(reader, run.taken);
        line_number += run.lines;
        // The line to reject, which the pass took without writing it, follows its report, left
        // empty, as it does when read_line() takes it.
        if (run.rejected != nullptr) {
            report_line_error(run.rejected->report, display_name, line_number);
            output_bytes(&NEWLINE, 1);
            continue;
        }
        if (run.stalled || run.taken == 0 || length == pending) {
            return;
        }
    }
}

void take_lines_in_runs(line_reader &reader, const line_settings &settings,
                        const char *display_name, uint64_t &line_number)
{
    if (settings.named_records) {
        pass_records(reader, settings, line_number);
    } else if (settings.strip_comments) {
        const directive_rules rules = {settings.blank_file_directives, settings.screen_directives};
        strip_lines_in_runs(reader, rules, display_name, line_number);
    } else {
        pass_lines_in_runs(reader, settings, display_name, line_number);
    }
}

// Most lines go through the scan of the buffer; read_line() takes those it leaves, such as
// lines across the end of the buffer, refills it, and decides the line limit and the end.
void filter_lines(line_reader &reader, const line_settings &settings, const char *display_name)
{
    uint64_t line_number = 0;
    char *line = nullptr;
    size_t length = 0;
    for (;;) {
        take_lines_in_runs(reader, settings, display_name, line_number);
        if (read_line(reader, line, length) != read_result::line) {
            break;
        }
        line_number++;
        if (!within_line_limit(length)) {
            report("file: %s line: %" PRIu64 " longer than %zu chars\n", display_name, line_number,
                   MAX_LINE_LENGTH);
            break;
        }
        length = run_stages(settings, display_name, line_number, line, length);
        write_line(settings, line, length);
    }
    if (reader.failed) {
        report("error in reading file: %s line: %" PRIu64 "\n", display_name, line_number);
    }
}

// The reader of the input, begun, or null when it is not to be read, which has been reported.
// An input that cannot be asked what it is is taken for one that may wait, whose read will tell.
line_reader *choose_input(const char *path, bool is_stdin, const char *display_name)
{
    line_reader *reader = &stdin_reader;
    if (!is_stdin) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            report("unable to open file: %s\n", display_name);
            return nullptr;
        }
        reader = &file_reader;
        reader->fd = fd;
        reader->start = reader->end = 0;
    }
    struct stat input = {};
    const bool known = fstat(reader->fd, &input) == 0;
    if (known && input_is_output(reader->fd, input)) {
        report("input file is output file: %s\n", display_name);
        if (!is_stdin) {
            (void)close(reader->fd);
        }
        return nullptr;
    }
    const bool regular_file = known && S_ISREG(input.st_mode);
    const bool large_reads = regular_file && output_takes_large_writes();
    reader_begin(*reader, large_reads ? FILE_READ_SIZE : STREAM_READ_SIZE, !regular_file);
    return reader;
}

} // namespace

void end_open_line()
{
    if (line_left_open) {
        output_bytes(&NEWLINE, 1);
        line_left_open = false;
    }
}

void process_file(const char *path, const stage_settings &stages)
{
    const line_settings settings = {
        stages.record_name != nullptr,
        stages.record_name != nullptr ? std::string_view(stages.record_name) : std::string_view(),
        stages.strip_comments,
        stages.screen_directives,
        stages.blank_file_directives,
    };
    const bool is_stdin = path == STDIN_OPERAND;
    const char *display_name = is_stdin ? STDIN_NAME.data() : path;
    line_left_open = false;
    line_reader *reader = choose_input(path, is_stdin, display_name);
    if (reader == nullptr) {
        return;
    }
    filter_lines(*reader, settings, display_name);
    output_flush();
    if (!is_stdin) {
        (void)close(reader->fd);
    }
}
