/* Preloaded into the program under test: read(2) fails with EIO once FAIL_READ_AFTER bytes have
 * been read in all, so a read error can be made to strike at an exact byte of the input. Reads
 * are shortened so that none crosses that byte. FAIL_READ_CHUNK=n shortens every read to at
 * most n bytes, and FAIL_READ_INTERRUPT=1 makes every other read fail with EINTR, as a signal
 * would. With FAIL_READ_PROGRAM set, only the program of that name is affected, not a wrapper
 * (such as valgrind) that starts it. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): asks for RTLD_NEXT */
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef ssize_t (*read_function)(int, void *, size_t);

static long long setting(const char *name)
{
    const char *value = getenv(name);
    return value != NULL ? atoll(value) : -1;
}

/* The names of the C library's own declaration are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
ssize_t read(int fd, void *buffer, size_t count)
{
    static read_function real_read;
    static long long remaining = -2;
    static long long chunk, interrupt;
    static unsigned long long calls;
    if (real_read == NULL) {
        void *symbol = dlsym(RTLD_NEXT, "read");
        /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
        memcpy(&real_read, &symbol, sizeof real_read); /* object to function pointer */
    }
    if (remaining == -2) {
        const char *program = getenv("FAIL_READ_PROGRAM");
        const int chosen = program == NULL || strcmp(program, program_invocation_short_name) == 0;
        remaining = chosen ? setting("FAIL_READ_AFTER") : -1;
        chunk = chosen ? setting("FAIL_READ_CHUNK") : -1;
        interrupt = chosen ? setting("FAIL_READ_INTERRUPT") : -1;
    }
    if (interrupt > 0 && calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    if (chunk > 0 && (long long)count > chunk) {
        count = (size_t)chunk;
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
