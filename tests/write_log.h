// The log that the write-offsets shim (tests/shims/write_offsets.c) keeps of the program's
// writes to standard output: where each landed in the file it went to. On a pipe, which has no
// offset, each write starts at -1 and only its size tells.
#pragma once

#include <fstream>
#include <string>
#include <vector>

struct landed_write {
    long long start;
    long long end;

    long long size() const
    {
        return end - start;
    }
};

inline std::vector<landed_write> read_write_log(const std::string &path)
{
    std::vector<landed_write> writes;
    std::ifstream log(path);
    landed_write write{};
    while (log >> write.start >> write.end) {
        writes.push_back(write);
    }
    return writes;
}
