// Dropping the writer thread's buffers from the caches: where the processor can, every line
// that holds one of the bytes is dropped and no other, so that bytes that end where a page that
// cannot be read begins are dropped without a fault, and they keep their contents.

#include "pipeline/cache_eviction.h"
#include "tests/cpu_flags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

TEST(cache_eviction, drops_the_lines_of_the_bytes_and_no_other)
{
#if defined(__x86_64__) || defined(__i386__)
    ASSERT_EQ(cache_eviction_available(), processor_lists("clflushopt"));
#else
    ASSERT_FALSE(cache_eviction_available());
#endif
    if (!cache_eviction_available()) {
        return; // the writer thread never asks for it here
    }
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *pages =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    char *const first = static_cast<char *>(pages);
    char *const guard = first + page;
    ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
    for (size_t i = 0; i < page; i++) {
        first[i] = static_cast<char>('a' + i % 26);
    }
    const std::string before(first, page);

    // Nothing at the start of the page that cannot be read, then bytes that end at its start,
    // from within a line, at a line's end and just past one, and bytes that end within a page.
    evict_from_caches(guard, 0);
    constexpr size_t line = EVICTED_LINE_SIZE;
    for (const size_t length : {size_t{1}, line - 1, line, line + 1, 2 * line + 1, page}) {
        SCOPED_TRACE(length);
        evict_from_caches(guard - length, length);
        evict_from_caches(first + 1, length - 1);
    }
    EXPECT_TRUE(std::string(first, page) == before) << "the bytes changed";
    EXPECT_EQ(munmap(pages, 2 * page), 0);
}

} // namespace
