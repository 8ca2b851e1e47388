// cfgfilter: strips comments from configuration text, screens its directives and turns its
// lists into records, for a consumer downstream.

#include "pipeline/output.h"
#include "pipeline/pipeline.h"
#include "transforms/text_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct run_settings {
    stage_settings stages = {};        // -n, -c, -s and -F
    const char *header_dir = nullptr;  // -d
    bool emit_file_header = false;     // -f
    bool emit_private_trailer = false; // -p
};

[[noreturn]] void print_usage()
{
    (void)fprintf(stderr, "usage: %s [-n name] [-f [-d dir]] [-c] [-p] [-s] file ...\n",
                  program_name);
    exit(2);
}

// A record is one line: a name that spans lines would write records no consumer can parse, and
// a header directory that spans lines would forge records in the header of every relative
// operand. Such a text is refused before anything is read.
void refuse_multiline(const char *text, const char *what)
{
    if (text != nullptr && strchr(text, NEWLINE) != nullptr) {
        report("newline in %s\n", what);
        exit(2);
    }
}

// What a header record names: the operand, joined to the directory with one "/" when it is
// relative, byte for byte and never normalised.
struct header_name {
    const char *directory; // null when none is joined
    const char *operand;
};

header_name header_name_of(const char *operand, const char *header_dir)
{
    if (operand == STDIN_OPERAND) {
        return {nullptr, STDIN_NAME.data()};
    }
    return {operand[0] != '/' ? header_dir : nullptr, operand};
}

void write_header_record(const header_name &name)
{
    if (name.directory != nullptr) {
        output_record(HEADER_RECORD, {name.directory, "/", name.operand});
    } else {
        output_record(HEADER_RECORD, {name.operand});
    }
}

// A newline in the operand would end the header inside the name and let the rest of the name
// pass for records of its own; a directory that holds one was refused before the walk. An input
// without its header is not read, so that its lines cannot pass for another's. Returns false for
// such an input.
bool write_header(const run_settings &settings, const char *operand)
{
    if (strchr(operand, NEWLINE) != nullptr) {
        report("newline in file name: %s\n", operand);
        return false;
    }
    end_open_line();
    write_header_record(header_name_of(operand, settings.header_dir));
    return true;
}

// An operand refused its header gets no trailer either, which a consumer would take for the
// end of the input before it.
void walk_operand(const run_settings &settings, const char *operand)
{
    if (settings.emit_file_header && !write_header(settings, operand)) {
        return;
    }
    process_file(operand, settings.stages);
    if (settings.emit_private_trailer) {
        end_open_line();
        output_record(TRAILER_RECORD, {});
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 0 && argv[0] != nullptr && argv[0][0] != '\0') {
        program_name = argv[0];
    }
    run_settings settings;
    int option = 0;
    while ((option = getopt(argc, argv, "n:cfd:psF")) != -1) {
        switch (option) {
        case 'n':
            settings.stages.record_name = optarg;
            break;
        case 'c':
            settings.stages.strip_comments = true;
            break;
        case 'f':
            settings.emit_file_header = true;
            break;
        case 'd':
            settings.header_dir = optarg;
            break;
        case 'p':
            settings.emit_private_trailer = true;
            break;
        case 's':
            settings.stages.screen_directives = true;
            break;
        case 'F':
            settings.stages.blank_file_directives = true;
            break;
        default:
            print_usage();
        }
    }
    argc -= optind;
    argv += optind;
    if (argc <= 0) {
        print_usage();
    }
    refuse_multiline(settings.stages.record_name, "record name");
    if (settings.emit_file_header) { // without -f no header is written, and -d is unused
        refuse_multiline(settings.header_dir, "directory name");
    }
    settings.stages = derive_stage_settings(settings.stages); // -n implies -c and cancels -s

    output_start();
    for (int i = 0; i < argc; i++) {
        walk_operand(settings, argv[i]);
    }
    output_finish();
    return exit_status;
}
