// What the ways of making records share: the room a record needs, and the bookkeeping after
// each line. Each way has its own loop around them, so that with the vector form the whole
// batch runs as one loop compiled for the vector unit.
#pragma once

#include "transforms/transforms.h"

#include <cstring>

/// The most room the record of a line can take while it is built.
inline size_t record_room(const record_format &format, size_t longest)
{
    return format.name_length + 2 + longest + NORMALIZE_ROOM + 2;
}

/// Where the next record is to be built.
inline char *next_record(const record_batch &batch, char *out)
{
    return out + batch.written;
}

/// Writes the name and the opening brace of a record, before its value is built.
inline char *put_head(char *record, const record_format &format)
{
    memcpy(record, format.name, format.name_length);
    record[format.name_length] = ' ';
    record[format.name_length + 1] = '{';
    return record + format.name_length + 2;
}

/// Takes the line whose value was just built after the head of next_record(), and closes the
/// record; false when the line was not taken and the batch is over.
inline bool take_record(record_batch &batch, const char *bytes, const record_value &value,
                        const record_format &format, char *out)
{
    if (value.line_length == 0) {
        batch.stalled = true;
        return false;
    }
    const char *line = bytes + batch.taken;
    batch.taken += value.line_length;
    batch.lines++;
    // A "file" directive is blanked before its list is normalised, so it leaves no record;
    // whether a line opens one does not hang on its comment.
    if (value.value_length == 0 ||
        (format.drop_file_directives && match_directive(line, value.line_length, "file"))) {
        return true;
    }
    char *record = out + batch.written;
    const size_t head = format.name_length + 2;
    record[head + value.value_length] = '}';
    record[head + value.value_length + 1] = '\n';
    batch.written += head + value.value_length + 2;
    return true;
}
