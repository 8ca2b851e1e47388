/* Preloaded into the program under test to make writes to standard output misbehave the way a
 * slow pipe, a signal, a filling disk or a slow one can make them:
 *   STDOUT_WRITE_CHUNK=n      each write passes at most n bytes, so writes come back short;
 *   STDOUT_WRITE_INTERRUPT=1  every other write fails with EINTR before it writes anything;
 *   STDOUT_WRITE_FAIL_AFTER=n once n bytes have been written, writes fail with ENOSPC;
 *   STDOUT_WRITE_FAIL_TIMES=k with STDOUT_WRITE_FAIL_AFTER, only k writes fail, and those after
 *                             them pass again, as on a disk that has room again;
 *   STDOUT_WRITE_DELAY_MS=n   each write waits n milliseconds before it writes.
 * writev() to standard output is held to the same rules: it writes from its first non-empty
 * part only, a short write that the caller must carry on from.
 *   STDERR_WRITE_CHUNK=n      each write to standard error passes at most n bytes.
 * Writes to other descriptors are left alone. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): asks for RTLD_NEXT */
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

typedef ssize_t (*write_function)(int, const void *, size_t);
typedef ssize_t (*writev_function)(int, const struct iovec *, int);

static long long setting(const char *name)
{
    const char *value = getenv(name);
    return value != NULL ? atoll(value) : -1;
}

static void next_symbol(const char *name, void *function, size_t size)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
    memcpy(function, &symbol, size); /* object to function pointer */
}

static write_function real_write;

/* The misbehaving write to standard output. */
static ssize_t faulty_write(int fd, const void *buffer, size_t count)
{
    static int configured;
    static long long chunk, interrupt, remaining, failures, delay;
    static unsigned long long calls;
    if (!configured) {
        chunk = setting("STDOUT_WRITE_CHUNK");
        interrupt = setting("STDOUT_WRITE_INTERRUPT");
        remaining = setting("STDOUT_WRITE_FAIL_AFTER");
        failures = setting("STDOUT_WRITE_FAIL_TIMES");
        delay = setting("STDOUT_WRITE_DELAY_MS");
        configured = 1;
    }
    if (delay > 0) {
        const struct timespec pause = {delay / 1000, delay % 1000 * 1000000};
        (void)nanosleep(&pause, NULL);
    }
    if (interrupt > 0 && calls++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    if (remaining == 0 && failures != 0) {
        failures -= failures > 0;
        remaining = failures == 0 ? -1 : 0;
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

/* The names of the C library's own declarations are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
ssize_t write(int fd, const void *buffer, size_t count)
{
    static long long stderr_chunk = -2;
    if (real_write == NULL) {
        next_symbol("write", &real_write, sizeof real_write);
    }
    if (stderr_chunk == -2) {
        stderr_chunk = setting("STDERR_WRITE_CHUNK");
    }
    if (fd == STDERR_FILENO && stderr_chunk > 0 && (long long)count > stderr_chunk) {
        count = (size_t)stderr_chunk;
    }
    if (fd != STDOUT_FILENO || count == 0) {
        return real_write(fd, buffer, count);
    }
    return faulty_write(fd, buffer, count);
}

/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
ssize_t writev(int fd, const struct iovec *parts, int part_count)
{
    static writev_function real_writev;
    if (real_writev == NULL) {
        next_symbol("writev", &real_writev, sizeof real_writev);
        next_symbol("write", &real_write, sizeof real_write);
    }
    if (fd != STDOUT_FILENO) {
        return real_writev(fd, parts, part_count);
    }
    for (int i = 0; i < part_count; i++) {
        if (parts[i].iov_len > 0) {
            return faulty_write(fd, parts[i].iov_base, parts[i].iov_len);
        }
    }
    return 0;
}
