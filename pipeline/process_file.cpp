#include "pipeline/pipeline.h"

#include "pipeline/output.h"
#include "pipeline/reader.h"
#include "pipeline/stripped_lines.h"
#include "pipeline/unchanged_lines.h"
#include "transforms/record_batch.h"
#include "transforms/transforms.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stage_settings {
    const char *record_name; // null when not given
    size_t record_name_length;
    bool strip_comments;
    bool screen_directives;
    bool blank_file_directives;
};

// Standard input keeps its reader, and with it the bytes read ahead, from one mention of "-"
// to the next; named inputs share the other buffer, one at a time. List normalisation loads
// whole vectors past the end of a line, so the buffers have room for them past their end.
char stdin_buffer[INPUT_BUFFER_SIZE + NORMALIZE_ROOM];
char file_buffer[INPUT_BUFFER_SIZE + NORMALIZE_ROOM];
line_reader stdin_reader = {STDIN_FILENO, stdin_buffer, 0, 0, false, false};
line_reader file_reader = {-1, file_buffer, 0, 0, false, false};

// The plain form wrote a last line without a newline, which a record must not run on to.
bool line_left_open = false;

// A line for the stages, with where its first "#" is when the stages strip comments.
struct staged_line {
    char *bytes;
    size_t length;
    const char *hash; // null when there is none
};

size_t run_stages(const stage_settings &settings, const char *display_name, uint64_t line_number,
                  const staged_line &staged)
{
    char *line = staged.bytes;
    size_t length = staged.length;
    if (settings.record_name != nullptr || settings.strip_comments) {
        length = strip_comment_at(line, length, staged.hash);
    }
    if (settings.blank_file_directives) {
        length = blank_file_directive(line, length);
    }
    if (settings.screen_directives && settings.record_name == nullptr) {
        length = reject_bogus_directive(display_name, line_number, line, length);
    }
    return length;
}

// The last stage of a record, list normalisation, builds its value straight in the output
// buffer between the name and the closing brace where there is room, rather than in place and
// then copied.
void write_record(const stage_settings &settings, char *line, size_t length)
{
    const size_t name_length = settings.record_name_length;
    const size_t head = name_length + 2;
    char *room = output_room(head + length + NORMALIZE_ROOM);
    if (room == nullptr) {
        length = normalize_list(line, length);
        if (length > 0) {
            output_record(settings.record_name, name_length, line, length);
        }
        return;
    }
    const size_t value_length = normalize_list_into(line, length, room + head);
    if (value_length == 0) {
        return;
    }
    memcpy(room, settings.record_name, name_length);
    room[name_length] = ' ';
    room[name_length + 1] = '{';
    room[head + value_length] = '}';
    room[head + value_length + 1] = '\n';
    output_commit(head + value_length + 2);
}

void write_line(const stage_settings &settings, char *line, size_t length)
{
    if (settings.record_name != nullptr) {
        write_record(settings, line, length);
    } else if (settings.strip_comments) {
        output_bytes(line, length);
        output_bytes("\n", 1);
    } else {
        output_bytes(line, length);
        // Only the last line of an input can end without a newline.
        line_left_open = length > 0 && line[length - 1] != '\n';
    }
}

// Without comment stripping or records: writes the lines at the front of the reader's buffer
// that the directive stages leave as they are in runs, each in one go, and hands the lines
// between them to the stages. Stops where read_line() has to take over: at a line that the
// scan does not see whole, or that is over-long.
void pass_lines_in_runs(line_reader &reader, const stage_settings &settings,
                        const char *display_name, uint64_t &line_number)
{
    const unchanged_rules rules = {false, settings.blank_file_directives,
                                   settings.screen_directives};
    size_t pending = 0;
    char *bytes = reader_pending(reader, pending);
    line_scan scan = scan_start(bytes, pending, rules);
    // Unless the stages may report on the line, it is written in one span with the run before
    // it; a report must follow the lines before it on a terminal.
    const bool in_one_span = !settings.screen_directives;
    for (;;) {
        const scan_step step = scan_next(scan);
        line_number += step.lines;
        if (step.changed == 0 || !in_one_span) {
            output_span(bytes, step.unchanged);
            bytes += step.unchanged;
            if (step.changed == 0) {
                break;
            }
        }
        line_number++;
        char *line = in_one_span ? bytes + step.unchanged : bytes;
        const staged_line staged = {line, step.changed, nullptr};
        const size_t length = run_stages(settings, display_name, line_number, staged);
        if (in_one_span) {
            output_span(bytes, step.unchanged + length);
        } else {
            write_line(settings, line, length);
        }
        bytes = line + step.changed;
    }
    reader_skip(reader, static_cast<size_t>(bytes - reader_pending(reader, pending)));
}

// As records, the lines at the front of the reader's buffer are taken in batches, each
// record built where it is to go in the output buffer. Stops where read_line() has to take
// over: at a line that the buffer does not hold whole, or that is over-long, and at once where
// a record might not fit in the output buffer at all.
void pass_records(line_reader &reader, const stage_settings &settings, uint64_t &line_number)
{
    const record_format format = {settings.record_name, settings.record_name_length,
                                  settings.blank_file_directives};
    const size_t most = record_room(format, MAX_LINE_LENGTH);
    if (most > OUTPUT_BUFFER_SIZE) {
        return;
    }
    for (;;) {
        size_t pending = 0;
        const char *bytes = reader_pending(reader, pending);
        size_t room = 0;
        char *out = output_reserve(most, room);
        const record_batch batch =
            write_records(bytes, pending, MAX_LINE_LENGTH, format, out, room);
        output_commit_lines(batch.written);
        reader_skip(reader, batch.taken);
        line_number += batch.lines;
        if (batch.stalled || batch.lines == 0) {
            return;
        }
    }
}

// With comments stripped, runs of whole lines are stripped in one pass straight into the output
// buffer, as much of the reader's buffer at a time as the output buffer has room for. The pass
// leaves a line that the directive stages may change, like those it cannot see whole, to
// read_line().
void strip_lines_in_runs(line_reader &reader, const unchanged_rules &rules, uint64_t &line_number)
{
    static_assert(STRIP_ROOM <= NORMALIZE_ROOM, "the input buffers have room to read past");
    for (;;) {
        size_t pending = 0;
        const char *bytes = reader_pending(reader, pending);
        size_t room = 0;
        char *out = output_reserve(MAX_LINE_LENGTH + 1 + STRIP_ROOM, room);
        const size_t length = std::min(pending, room - STRIP_ROOM);
        const stripped_run run = strip_lines(bytes, length, out, rules);
        output_commit_lines(run.written);
        reader_skip(reader, run.taken);
        line_number += run.lines;
        if (run.taken == 0 || length == pending) {
            return;
        }
    }
}

void take_lines_in_runs(line_reader &reader, const stage_settings &settings,
                        const char *display_name, uint64_t &line_number)
{
    if (settings.record_name != nullptr) {
        pass_records(reader, settings, line_number);
    } else if (settings.strip_comments) {
        const unchanged_rules rules = {true, settings.blank_file_directives,
                                       settings.screen_directives};
        strip_lines_in_runs(reader, rules, line_number);
    } else {
        pass_lines_in_runs(reader, settings, display_name, line_number);
    }
}

// Most lines go through the scan of the buffer; read_line() takes those it leaves, such as
// lines across the end of the buffer, refills it, and decides the line limit and the end.
void filter_lines(line_reader &reader, const stage_settings &settings, const char *display_name)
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
        if (length > MAX_LINE_LENGTH) {
            report_error("%s: file: %s line: %" PRIu64 " longer than %zu chars\n", program_name,
                         display_name, line_number, MAX_LINE_LENGTH);
            break;
        }
        const staged_line staged = {line, length,
                                    static_cast<const char *>(memchr(line, '#', length))};
        length = run_stages(settings, display_name, line_number, staged);
        write_line(settings, line, length);
    }
    if (reader.failed) {
        report_error("%s: error in reading file: %s line: %" PRIu64 "\n", program_name,
                     display_name, line_number);
    }
}

// Reading an input that standard output writes into, at its end or before it, would read back
// what the run writes and never come to an end.
bool is_output(int fd)
{
    struct stat input = {};
    return fstat(fd, &input) == 0 && output_feeds(input);
}

// The reader of the input, or null when it is not to be read, which has been reported.
line_reader *choose_input(const char *path, bool is_stdin, const char *display_name)
{
    line_reader *reader = &stdin_reader;
    if (!is_stdin) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            report_error("%s: unable to open file: %s\n", program_name, display_name);
            return nullptr;
        }
        reader = &file_reader;
        reader->fd = fd;
        reader->start = reader->end = 0;
    }
    if (is_output(reader->fd)) {
        report_error("%s: input file is output file: %s\n", program_name, display_name);
        if (!is_stdin) {
            (void)close(reader->fd);
        }
        return nullptr;
    }
    return reader;
}

} // namespace

void end_open_line()
{
    if (line_left_open) {
        output_bytes("\n", 1);
        line_left_open = false;
    }
}

void process_file(const char *path, const char *record_name, bool strip_comments,
                  bool screen_directives, bool blank_file_directives)
{
    const stage_settings settings = {
        record_name,           record_name != nullptr ? strlen(record_name) : 0,
        strip_comments,        screen_directives,
        blank_file_directives,
    };
    const bool is_stdin = strcmp(path, "-") == 0;
    const char *display_name = is_stdin ? "[stdin]" : path;
    line_left_open = false;
    line_reader *reader = choose_input(path, is_stdin, display_name);
    if (reader == nullptr) {
        return;
    }
    reader_begin(*reader);
    filter_lines(*reader, settings, display_name);
    output_flush();
    if (!is_stdin) {
        (void)close(reader->fd);
    }
}
