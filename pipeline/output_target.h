// What standard output is, asked once as the run starts: the output module chooses its buffering
// and the cut of its writes by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct output_target {
    bool terminal;
    bool pipe;
    bool regular_file;          // with its offset known
    bool appending;             // every write lands at the end of the file, wherever that is then
    bool shares_standard_error; // standard error writes into the same file or pipe
    uint64_t offset;            // of a regular file, where the first write lands
    dev_t device;               // of a regular file
    ino_t inode;
};

/// Asks the system what standard output is; all false when it is not open.
output_target find_output_target();

/// Grows the pipe that standard output writes into to `size` bytes when it is smaller, and tells
/// what it holds then; 0 where the system does not say. A pipe that cannot grow, for the user's
/// budget of pipe memory or an old kernel, stays as it is, silently: it only makes the writer
/// wait on its reader more often.
size_t grow_output_pipe(size_t size);
