// The blank bytes: space and horizontal tab. No other byte is white space to this program.
#pragma once

inline bool is_blank(char byte)
{
    return byte == ' ' || byte == '\t';
}
