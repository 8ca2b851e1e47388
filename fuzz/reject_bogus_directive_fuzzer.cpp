// reject_bogus_directive over arbitrary bytes and line numbers. The first eight bytes are the
// line number, the rest the line. It never changes a byte of the line and keeps it or empties
// it, so it is idempotent: an emptied line is nothing to reject.

#include "fuzz/fuzz_support.h"
#include "pipeline/diagnostics.h"
#include "transforms/transforms.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

std::string expected_diagnostic(std::string_view line, uint64_t line_number)
{
    for (const char *keyword : {"delete", "adjust"}) {
        if (opens_directive(line, keyword)) {
            char message[128];
            (void)snprintf(message, sizeof message,
                           "cfgfilter: bogus %s directive in file: in line: %" PRIu64 "\n", keyword,
                           line_number);
            return message;
        }
    }
    return "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static descriptor_capture diagnostics(STDERR_FILENO);
    uint64_t line_number = 0;
    if (size < sizeof line_number) {
        return -1; // not kept in the corpus
    }
    memcpy(&line_number, data, sizeof line_number);
    exact_line line(data + sizeof line_number, size - sizeof line_number);
    const std::string_view input(line.data(), line.size());
    const std::string original(input);

    exit_status = 0;
    diagnostics.begin();
    const size_t length = reject_bogus_directive("in", line_number, line.data(), line.size());
    const std::string written = diagnostics.end();

    const std::string expected = expected_diagnostic(original, line_number);
    FUZZ_CHECK(written == expected);
    FUZZ_CHECK(exit_status == (expected.empty() ? 0 : 1));
    FUZZ_CHECK(length == (expected.empty() ? line.size() : 0));
    FUZZ_CHECK(input == original);
    FUZZ_CHECK(reject_bogus_directive("in", line_number, line.data(), length) == length);
    return 0;
}
