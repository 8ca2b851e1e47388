// The one writer of the record form "name {value}": the record pass, the line-by-line way and
// the driver's header and trailer records all build their records with it.
#pragma once

#include "transforms/text_format.h"

#include <cstring>
#include <string_view>

/// Writes the name and the opening of a record at `at`; its value goes after it.
inline char *put_record_head(char *at, std::string_view name)
{
    memcpy(at, name.data(), name.size());
    memcpy(at + name.size(), RECORD_OPEN.data(), RECORD_OPEN.size());
    return at + name.size() + RECORD_OPEN.size();
}

/// Closes the record whose value ends at `at`.
inline char *put_record_tail(char *at)
{
    memcpy(at, RECORD_CLOSE.data(), RECORD_CLOSE.size());
    return at + RECORD_CLOSE.size();
}
