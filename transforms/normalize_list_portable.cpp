#include "transforms/normalize_list_paths.h"

#include "transforms/blank.h"

// The plain byte-at-a-time form, which every build has and against which the vector form is
// tested. One pass, in place. Every byte written stands for at least one byte read, and a comma
// that replaces a run of blanks is written only after the run was read, so the write position never
// passes the read position and no scratch buffer is needed.
//
// Blanks inside a group, "(" up to the first ")", are dropped outright. Elsewhere a run of
// blanks becomes a pending separator, written as a comma before the next item unless a comma
// from the input already separates it; repeated commas collapse to one; a "(" sticks to what
// precedes it.
size_t normalize_list_portable(char *line, size_t length)
{
    size_t out = 0;
    bool in_group = false;
    bool at_start = true;
    bool pending_blank = false;
    bool comma_written = false;
    for (size_t in = 0; in < length; in++) {
        const char byte = line[in];
        if (byte == '\n' || (in_group && is_blank(byte))) {
            continue;
        }
        if (is_blank(byte)) {
            pending_blank = !at_start;
            continue;
        }
        at_start = false;
        if (byte == ',') {
            if (!comma_written) {
                line[out++] = ',';
                comma_written = true;
            }
            continue;
        }
        if (byte == '(') {
            in_group = true;
        } else {
            if (byte == ')') {
                in_group = false;
            }
            if (pending_blank && !comma_written) {
                line[out++] = ',';
            }
        }
        line[out++] = byte;
        pending_blank = false;
        comma_written = false;
    }
    while (out > 0 && line[out - 1] == ',') {
        out--;
    }
    return out;
}
