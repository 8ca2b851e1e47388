/* Preloaded into the program under test: no thread can be started, pthread_create() failing with
 * EAGAIN as it does once the user's limit of processes is reached, so that the program has to do
 * without its writer thread. Each refused call appends a line to the file named by
 * REFUSE_THREAD_LOG, so that a test sees that the program asked. */
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

static void log_refusal(void)
{
    const char *path = getenv("REFUSE_THREAD_LOG");
    if (path == NULL) {
        return;
    }
    FILE *log = fopen(path, "ae");
    if (log != NULL) {
        (void)fputs("refused\n", log);
        (void)fclose(log);
    }
}

/* The names of the C library's own declarations are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument)
{
    (void)thread;
    (void)attributes;
    (void)start;
    (void)argument;
    log_refusal();
    return EAGAIN;
}
