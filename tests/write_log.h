// The log that the write-offsets shim (tests/shims/write_offsets.c) keeps of the program's
// writes to standard output: where each landed in the file it went to, which thread made it, and
// how many threads the program had started by then. On a pipe, which has no offset, each write
// starts at -1 and only its size tells.
#pragma once

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

struct landed_write {
    long long start;
    long long end;
    bool from_other_thread; // made by a thread other than the program's first
    int threads_started;    // by the program before the write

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
    while (log >> write.start >> write.end >> write.from_other_thread >> write.threads_started) {
        writes.push_back(write);
    }
    return writes;
}

/// How many bytes the writes carried, all told.
inline long long bytes_written(const std::vector<landed_write> &writes)
{
    long long total = 0;
    for (const landed_write &write : writes) {
        total += write.size();
    }
    return total;
}

/// Whether a thread other than the program's first made any of the writes: the writer thread.
inline bool made_by_another_thread(const std::vector<landed_write> &writes)
{
    return std::any_of(writes.begin(), writes.end(),
                       [](const landed_write &write) { return write.from_other_thread; });
}

/// Whether the program had started a thread by any of the writes.
inline bool thread_started(const std::vector<landed_write> &writes)
{
    return std::any_of(writes.begin(), writes.end(),
                       [](const landed_write &write) { return write.threads_started > 0; });
}

/// Whether the program's first thread made a write between two writes of another thread, the
/// writer thread: it took turns with the writer, writing once the writer had written what it was
/// handed and before it was handed more, and not only before the writer started or once it was
/// done.
inline bool first_thread_writes_between(const std::vector<landed_write> &writes)
{
    const auto by_writer = [](const landed_write &write) { return write.from_other_thread; };
    const auto first = std::find_if(writes.begin(), writes.end(), by_writer);
    const auto last = std::find_if(writes.rbegin(), writes.rend(), by_writer).base();
    return first < last && std::find_if_not(first, last, by_writer) != last;
}
