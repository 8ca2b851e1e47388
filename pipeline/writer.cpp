#include "pipeline/writer.h"

#if CFGFILTER_WRITER_THREAD

#include "pipeline/cache_eviction.h"

#include <pthread.h>

namespace {

struct handed_bytes {
    const char *bytes;
    size_t length;
};

// What the two threads share, all of it under the lock. The writer writes the handed bytes
// numbered from `written` on, outside the lock, and counts each when it is done with it; the
// program waits on `done` when it needs a buffer back, the writer on `handed_on` for work.
struct writer_state {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t handed_on = PTHREAD_COND_INITIALIZER; // bytes handed on, or the end asked for
    pthread_cond_t done = PTHREAD_COND_INITIALIZER;      // bytes written
    handed_bytes queue[WRITER_BUFFER_COUNT];
    size_t handed;  // counted from the start of the run
    size_t written; // of those, written or, after an error, discarded
    int error;      // of the first write that failed, after which nothing more is written
    bool ending;
    bool evict; // drops each buffer from the caches once written (pipeline/cache_eviction.h)
    write_function write;
    pthread_t thread;
};

writer_state writer;

// Waits for bytes to write and writes them; ends once the end is asked for and all is written.
void *write_handed_bytes(void * /*unused*/)
{
    writer_state &w = writer;
    pthread_mutex_lock(&w.lock);
    for (;;) {
        while (w.written == w.handed && !w.ending) {
            pthread_cond_wait(&w.handed_on, &w.lock);
        }
        if (w.written == w.handed) {
            break;
        }
        const handed_bytes next = w.queue[w.written % WRITER_BUFFER_COUNT];
        const bool failed = w.error != 0;
        pthread_mutex_unlock(&w.lock);
        const int error = failed ? 0 : w.write(next.bytes, next.length);
        if (w.evict && !failed) {
            evict_from_caches(next.bytes, next.length);
        }
        pthread_mutex_lock(&w.lock);
        if (error != 0) {
            w.error = error;
        }
        w.written++;
        pthread_cond_signal(&w.done);
    }
    pthread_mutex_unlock(&w.lock);
    return nullptr;
}

} // namespace

bool writer_start(write_function write)
{
    writer.write = write;
    writer.evict = cache_eviction_available();
    return pthread_create(&writer.thread, nullptr, write_handed_bytes, nullptr) == 0;
}

// Fewer than WRITER_BUFFER_COUNT wait, so the queue has room for one more.
void writer_hand(const char *bytes, size_t length)
{
    writer_state &w = writer;
    pthread_mutex_lock(&w.lock);
    w.queue[w.handed % WRITER_BUFFER_COUNT] = {bytes, length};
    w.handed++;
    pthread_cond_signal(&w.handed_on);
    pthread_mutex_unlock(&w.lock);
}

int writer_wait(size_t pending)
{
    writer_state &w = writer;
    pthread_mutex_lock(&w.lock);
    while (w.handed - w.written > pending) {
        pthread_cond_wait(&w.done, &w.lock);
    }
    const int error = w.error;
    pthread_mutex_unlock(&w.lock);
    return error;
}

void writer_stop()
{
    writer_state &w = writer;
    pthread_mutex_lock(&w.lock);
    w.ending = true;
    pthread_cond_signal(&w.handed_on);
    pthread_mutex_unlock(&w.lock);
    pthread_join(w.thread, nullptr);
}

#else // a build without threads: the output module writes everything itself

bool writer_start(write_function /*write*/)
{
    return false;
}

void writer_hand(const char * /*bytes*/, size_t /*length*/) {}

int writer_wait(size_t /*pending*/)
{
    return 0;
}

void writer_stop() {}

#endif
