/* Preloaded into the program under test: records where each write to standard output landed in
 * the file it went to, whether a thread other than the program's first made it, and how many
 * threads the program had started by then, one line "START END OTHER_THREAD STARTED" per write
 * (OTHER_THREAD 1 or 0), appended to the file named by WRITE_OFFSETS_LOG. Writes to other
 * descriptors, the writes themselves and the threads are left alone. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): asks for RTLD_NEXT */
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

typedef ssize_t (*write_function)(int, const void *, size_t);
typedef ssize_t (*writev_function)(int, const struct iovec *, int);

typedef int (*thread_function)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

static write_function real_write;
static writev_function real_writev;
/* Counted before each thread starts, so that the thread's own writes see it. */
static int threads_started;

static void next_symbol(const char *name, void *function, size_t size)
{
    void *symbol = dlsym(RTLD_NEXT, name);
    /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
    memcpy(function, &symbol, size); /* object to function pointer */
}

static void find_functions(void)
{
    if (real_write == NULL) {
        next_symbol("write", &real_write, sizeof real_write);
        next_symbol("writev", &real_writev, sizeof real_writev);
    }
}

/* Where a write to standard output lands: at the end of the file when it is open for
 * appending. */
static long long write_position(void)
{
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    struct stat file;
    if (flags >= 0 && (flags & O_APPEND) != 0 && fstat(STDOUT_FILENO, &file) == 0) {
        return (long long)file.st_size;
    }
    return (long long)lseek(STDOUT_FILENO, 0, SEEK_CUR);
}

static void record(long long start, ssize_t written)
{
    const char *path = getenv("WRITE_OFFSETS_LOG");
    if (path == NULL || written <= 0) {
        return;
    }
    const int other_thread = gettid() != getpid(); /* the first thread's id is the process's */
    char line[80];
    /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
    const int length = snprintf(line, sizeof line, "%lld %lld %d %d\n", start, start + written,
                                other_thread, threads_started);
    const int log = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0 && length > 0) {
        (void)real_write(log, line, (size_t)length);
    }
    if (log >= 0) {
        (void)close(log);
    }
}

/* The names of the C library's own declarations are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
ssize_t write(int fd, const void *buffer, size_t count)
{
    find_functions();
    if (fd != STDOUT_FILENO) {
        return real_write(fd, buffer, count);
    }
    const long long start = write_position();
    const ssize_t written = real_write(fd, buffer, count);
    record(start, written);
    return written;
}

/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
ssize_t writev(int fd, const struct iovec *parts, int part_count)
{
    find_functions();
    if (fd != STDOUT_FILENO) {
        return real_writev(fd, parts, part_count);
    }
    const long long start = write_position();
    const ssize_t written = real_writev(fd, parts, part_count);
    record(start, written);
    return written;
}

/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument)
{
    thread_function real_create = NULL;
    next_symbol("pthread_create", &real_create, sizeof real_create);
    threads_started++;
    const int failed = real_create(thread, attributes, start, argument);
    threads_started -= failed != 0;
    return failed;
}
