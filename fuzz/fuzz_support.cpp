#include "fuzz/fuzz_support.h"

#include "transforms/text_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A duplicate of standard error taken before any capture, for reports and failed checks.
int report_fd()
{
    static const int fd = [] {
        const int duplicate = dup(STDERR_FILENO);
        // The interface takes the descriptor in a pointer's clothing.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        __sanitizer_set_report_fd(reinterpret_cast<void *>(static_cast<intptr_t>(duplicate)));
        return duplicate;
    }();
    return fd;
}

} // namespace

void fuzz_fail(const char *condition, const char *file, int line)
{
    char message[512];
    const int length =
        snprintf(message, sizeof message, "%s:%d: check failed: %s\n", file, line, condition);
    (void)!write(report_fd(), message, static_cast<size_t>(length));
    abort();
}

exact_line::exact_line(const uint8_t *data, size_t size)
    : bytes(std::make_unique<char[]>(size)), length(size)
{
    if (size > 0) {
        memcpy(bytes.get(), data, size);
    }
}

std::string transformed(line_transform transform, std::string_view input)
{
    exact_line line(reinterpret_cast<const uint8_t *>(input.data()), input.size());
    const size_t length = transform(line.data(), line.size());
    FUZZ_CHECK(length <= input.size());
    return std::string(line.view(length));
}

void check_idempotent(line_transform transform, std::string_view result)
{
    FUZZ_CHECK(transformed(transform, result) == result);
}

descriptor_capture::descriptor_capture(int target) : target(target)
{
    (void)report_fd();
    memory = memfd_create("capture", MFD_CLOEXEC);
    saved = dup(target);
    FUZZ_CHECK(memory >= 0 && saved >= 0);
}

// The memory file is written over from its start rather than emptied, and the target shares
// its offset, so the offset tells how much this call wrote; its pages are kept for the next.
void descriptor_capture::begin()
{
    FUZZ_CHECK(lseek(memory, 0, SEEK_SET) == 0);
    FUZZ_CHECK(dup2(memory, target) == target);
}

std::string descriptor_capture::end()
{
    FUZZ_CHECK(dup2(saved, target) == target);
    std::string written(static_cast<size_t>(lseek(memory, 0, SEEK_CUR)), '\0');
    FUZZ_CHECK(pread(memory, written.data(), written.size(), 0) ==
               static_cast<ssize_t>(written.size()));
    return written;
}

bool is_blank_byte(char byte)
{
    return is_blank(byte);
}

bool opens_directive(std::string_view line, std::string_view keyword)
{
    if (line.substr(0, keyword.size()) != keyword) {
        return false;
    }
    line.remove_prefix(keyword.size());
    while (!line.empty() && is_blank_byte(line.front())) {
        line.remove_prefix(1);
    }
    return !line.empty() && line.front() == '{';
}
