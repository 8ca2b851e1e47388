// A thread of its own that writes the output buffers handed to it, one after the other in the
// order they were handed, while the program goes on filling the next: the time of a run is then
// the longer of its work and its writes, not their sum. The output module decides where it may
// run and owns the buffers; a buffer handed on stays untouched until the writer is done with it.
// After a failed write the writer writes nothing more, and keeps the error for the output module
// to report. Where the processor can, it drops each buffer from the caches once it has written
// it (pipeline/cache_eviction.h).
#pragma once

#include <cstddef>

// Set by the build for every target of the core library (cmake/WriterThread.cmake), 1 or 0: a
// file that missed it would take the other build's sizes of the output buffers.
#ifndef CFGFILTER_WRITER_THREAD
#error "CFGFILTER_WRITER_THREAD is not defined: link the target with cfgfilter_core"
#endif

/// Whether this build has the writer thread; without it, every write is made where it is asked.
constexpr bool WRITER_THREAD_BUILT = CFGFILTER_WRITER_THREAD != 0;

/// The buffers that the output module fills in turn where the writer takes the writes, all of
/// which the writer can hold at once: the passes fill one while the writer writes those before
/// it. Three kept both busy on the development machine; a fourth gained nothing.
constexpr size_t WRITER_BUFFER_COUNT = 3;

/// Writes `length` bytes at `bytes` whole, carrying on after short writes; 0, or the error of
/// the write that failed.
using write_function = int (*)(const char *bytes, size_t length);

/// Starts the writer thread, which writes through `write`; false when no thread can be started.
bool writer_start(write_function write);

/// Hands `length` bytes at `bytes` to the writer, to be written after what was handed before.
/// Only while fewer than WRITER_BUFFER_COUNT wait (see writer_wait()), as the output module has
/// no more buffers than that to hand on.
void writer_hand(const char *bytes, size_t length);

/// Waits until no more than `pending` of the buffers handed on are still to be written, the one
/// being written included; 0, or the error of the write that failed, which stays.
int writer_wait(size_t pending);

/// Waits until everything handed on has been written, and ends the thread.
void writer_stop();
