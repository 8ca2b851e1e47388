/* Preloaded into the program under test: no thread can be started, pthread_create() failing with
 * EAGAIN as it does once the user's limit of processes is reached, so that the program has to do
 * without its writer thread. */
#include <errno.h>
#include <pthread.h>

/* The names of the C library's own declarations are reserved to it. */
/* NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name) */
int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                   void *argument)
{
    (void)thread;
    (void)attributes;
    (void)start;
    (void)argument;
    return EAGAIN;
}
