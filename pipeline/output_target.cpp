#include "pipeline/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file or a pipe that standard error writes into too, as after "> log 2>&1" or "2>&1 |": there
// the order of the records and the diagnostics matters, and the end of a file moves with every
// diagnostic.
bool written_by_standard_error(const struct stat &output)
{
    struct stat error = {};
    return fstat(STDERR_FILENO, &error) == 0 && error.st_dev == output.st_dev &&
           error.st_ino == output.st_ino;
}

void find_file_offset(output_target &target, const struct stat &file)
{
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    target.appending = flags >= 0 && (flags & O_APPEND) != 0;
    const off_t offset = target.appending ? file.st_size : lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (offset < 0) {
        return;
    }
    target.regular_file = true;
    target.offset = static_cast<uint64_t>(offset);
    target.device = file.st_dev;
    target.inode = file.st_ino;
    target.shares_standard_error = written_by_standard_error(file);
}

} // namespace

// Only a character device can be a terminal, which spares every other output the question.
output_target find_output_target()
{
    output_target target = {};
    struct stat file = {};
    if (fstat(STDOUT_FILENO, &file) != 0) {
        return target;
    }
    if (S_ISCHR(file.st_mode)) {
        target.terminal = isatty(STDOUT_FILENO) != 0;
    } else if (S_ISFIFO(file.st_mode)) {
        target.pipe = true;
        target.shares_standard_error = written_by_standard_error(file);
    } else if (S_ISREG(file.st_mode)) {
        find_file_offset(target, file);
    }
    return target;
}

size_t grow_output_pipe(size_t size)
{
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
    const int held = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (held < 0 || static_cast<size_t>(held) >= size) {
        return held < 0 ? 0 : static_cast<size_t>(held);
    }
    // The answer to a change is the size the pipe has after it.
    const int grown = fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(size));
    return static_cast<size_t>(grown >= 0 ? grown : held);
#else
    (void)size;
    return 0;
#endif
}
