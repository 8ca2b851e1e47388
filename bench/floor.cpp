// The floor of the benchmarks: copies each file named on its command line to standard output
// with nothing in between, by the sizes of cfgfilter's own thread, so that a mode's time beside
// it shows what its work costs beyond moving the bytes in one thread. Reads ask for what
// cfgfilter reads from a file into a file; into a regular file each read goes out in one write,
// into anything else in writes of what a pipe holds by default, and a pipe is grown first, as
// cfgfilter does. cfgfilter's writer thread can take it below the floor.
//
//   floor FILE ...

#include "pipeline/output.h"
#include "pipeline/reader.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

alignas(4096) char buffer[FILE_READ_SIZE];

bool write_all(const char *bytes, size_t length, size_t most)
{
    while (length > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, length < most ? length : most);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool copy(const char *path, size_t most)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
        if (!write_all(buffer, static_cast<size_t>(count), most)) {
            count = -1;
            break;
        }
    }
    (void)close(fd);
    return count == 0;
}

// How much one write may take into standard output, after growing it when it is a pipe.
size_t prepare_output()
{
    struct stat output = {};
    if (fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode)) {
        return FILE_READ_SIZE;
    }
    if (S_ISFIFO(output.st_mode)) {
        const int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
        if (size >= 0 && static_cast<size_t>(size) < PIPE_SIZE) {
            (void)fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(PIPE_SIZE));
        }
    }
    return STREAM_BUFFER_SIZE;
}

} // namespace

int main(int argc, char *argv[])
{
    const size_t most = prepare_output();
    int status = 0;
    for (int i = 1; i < argc; i++) {
        if (!copy(argv[i], most)) {
            (void)fprintf(stderr, "floor: %s: %s\n", argv[i], strerror(errno));
            status = 1;
        }
    }
    return status;
}
