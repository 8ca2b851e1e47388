/* Preloaded into the program under test: refuses every change of a pipe's size, as a kernel
 * does once the user's budget of pipe memory is spent, with EPERM, and appends the size asked
 * for, one a line, to the file named by REFUSE_PIPE_SIZE_LOG. Every other fcntl() is passed on.
 * The C library's headers may name the call fcntl64, so both names are taken. */
#define _GNU_SOURCE /* NOLINT(bugprone-reserved-identifier): asks for RTLD_NEXT and F_SETPIPE_SZ   \
                     */
/* Each name defined as itself, not fcntl as another name for fcntl64. */
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*fcntl_function)(int, int, ...);

static void log_refusal(unsigned long size)
{
    const char *path = getenv("REFUSE_PIPE_SIZE_LOG");
    if (path == NULL) {
        return;
    }
    FILE *log = fopen(path, "ae");
    if (log != NULL) {
        (void)fprintf(log, "%lu\n", size);
        (void)fclose(log);
    }
}

/* As the C library does, the argument is taken as a pointer whatever the command: every
 * processor the tests run on passes an int and a pointer alike. */
static int pass_on(const char *name, int fd, int command, va_list arguments)
{
    /* NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the caller's va_start does it */
    void *argument = va_arg(arguments, void *);
    if (command == F_SETPIPE_SZ) {
        log_refusal((unsigned long)argument);
        errno = EPERM;
        return -1;
    }
    void *symbol = dlsym(RTLD_NEXT, name);
    fcntl_function next = NULL;
    /* NOLINTNEXTLINE(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
    memcpy(&next, &symbol, sizeof next); /* object to function pointer */
    return next(fd, command, argument);
}

/* The names of the C library's own declarations are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int result = pass_on("fcntl", fd, command, arguments);
    va_end(arguments);
    return result;
}

/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    const int result = pass_on("fcntl64", fd, command, arguments);
    va_end(arguments);
    return result;
}
