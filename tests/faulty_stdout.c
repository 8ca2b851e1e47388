/* Preloaded into the program under test to make writes to standard output misbehave the way a
 * slow pipe, a signal or a filling disk can make them:
 *   STDOUT_WRITE_CHUNK=n      each write passes at most n bytes, so writes come back short;
 *   STDOUT_WRITE_INTERRUPT=1  every other write fails with EINTR before it writes anything;
 *   STDOUT_WRITE_FAIL_AFTER=n once n bytes have been written, writes fail with ENOSPC.
 * Writes to other descriptors are left alone. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): asks for RTLD_NEXT */
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef ssize_t (*write_function)(int, const void *, size_t);

static long long setting(const char *name)
{
    const char *value = getenv(name);
    return value != NULL ? atoll(value) : -1;
}

/* The names of the C library's own declaration are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
ssize_t write(int fd, const void *buffer, size_t count)
{
    static write_function real_write;
    static int configured;
    static long long chunk, interrupt, remaining;
    static unsigned long long calls;
    if (real_write == NULL) {
        void *symbol = dlsym(RTLD_NEXT, "write");
        /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
        memcpy(&real_write, &symbol, sizeof real_write); /* object to function pointer */
    }
    if (!configured) {
        chunk = setting("STDOUT_WRITE_CHUNK");
        interrupt = setting("STDOUT_WRITE_INTERRUPT");
        remaining = setting("STDOUT_WRITE_FAIL_AFTER");
        configured = 1;
    }
    if (fd != STDOUT_FILENO || count == 0) {
        return real_write(fd, buffer, count);
    }
    if (interrupt > 0 && calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    if (remaining == 0) {
        errno = ENOSPC;
        return -1;
    }
    if (chunk > 0 && (long long)count > chunk) {
        count = (size_t)chunk;
    }
    if (remaining > 0 && (long long)count > remaining) {
        count = (size_t)remaining;
    }
    const ssize_t written = real_write(fd, buffer, count);
    if (written > 0 && remaining > 0) {
        remaining -= written;
    }
    return written;
}
