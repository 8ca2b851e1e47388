#include "transforms/transforms.h"

// One pass, in place, a byte at a time: the reference that the record pass is held equal to. Every
// byte written stands for at least one byte read, and a comma that replaces a run of blanks is
// written only after the run was read, so the write position never passes the read position and no
// scratch buffer is needed.
//
// Blanks inside a group, "(" up to the first ")", are dropped outright. Elsewhere a run of
// blanks becomes a pending separator, written as a comma before the next item unless a comma
// from the input already separates it; repeated commas collapse to one; a "(" sticks to what
// precedes it.
size_t normalize_list(char *line, size_t length)
{
    size_t out = 0;
    bool in_group = false;
    bool at_start = true;
    bool pending_blank = false;
    bool comma_written = false;
    for (size_t in = 0; in < length; in++) {
        const char byte = line[in];
        if (byte == NEWLINE || (in_group && is_blank(byte))) {
            continue;
        }
        if (is_blank(byte)) {
            pending_blank = !at_start;
            continue;
        }
        at_start = false;
        if (byte == LIST_COMMA) {
            if (!comma_written) {
                line[out++] = LIST_COMMA;
                comma_written = true;
            }
            continue;
        }
        if (byte == GROUP_OPEN) {
            in_group = true;
        } else {
            if (byte == GROUP_CLOSE) {
                in_group = false;
            }
            if (pending_blank && !comma_written) {
                line[out++] = LIST_COMMA;
            }
        }
        line[out++] = byte;
        pending_blank = false;
        comma_written = false;
    }
    while (out > 0 && line[out - 1] == LIST_COMMA) {
        out--;
    }
    return out;
}
