/* Preloaded into the program under test: read(2) fails with EIO once FAIL_READ_AFTER bytes have
 * been read in all, so a read error can be made to strike at an exact byte of the input. Reads
 * are shortened so that none crosses that byte. With FAIL_READ_PROGRAM set, only the program of
 * that name is affected, not a wrapper (such as valgrind) that starts it. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): asks for RTLD_NEXT */
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef ssize_t (*read_function)(int, void *, size_t);

/* The names of the C library's own declaration are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
ssize_t read(int fd, void *buffer, size_t count)
{
    static read_function real_read;
    static long long remaining = -2;
    if (real_read == NULL) {
        void *symbol = dlsym(RTLD_NEXT, "read");
        /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
        memcpy(&real_read, &symbol, sizeof real_read); /* object to function pointer */
    }
    if (remaining == -2) {
        const char *after = getenv("FAIL_READ_AFTER");
        const char *program = getenv("FAIL_READ_PROGRAM");
        const int chosen = program == NULL || strcmp(program, program_invocation_short_name) == 0;
        remaining = after != NULL && chosen ? atoll(after) : -1;
    }
    if (remaining < 0) {
        return real_read(fd, buffer, count);
    }
    if (remaining == 0) {
        errno = EIO;
        return -1;
    }
    if ((long long)count > remaining) {
        count = (size_t)remaining;
    }
    const ssize_t got = real_read(fd, buffer, count);
    if (got > 0) {
        remaining -= got;
    }
    return got;
}
