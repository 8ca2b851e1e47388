// reject_bogus_directive over arbitrary bytes and line numbers. The first eight bytes are the
// line number, the rest the line. It never changes a byte of the line and keeps it or empties
// it, so it is idempotent: an emptied line is nothing to reject.

#include "fuzz/fuzz_support.h"
#include "pipeline/diagnostics.h"
#include "tests/model.h"
#include "transforms/transforms.h"

#include <cstring>
#include <unistd.h>

namespace {

// The report of the directive to reject that the line opens, in the words of the directive
// table, or nothing.
std::string expected_diagnostic(std::string_view line, uint64_t line_number)
{
    for (const directive &each : DIRECTIVES) {
        if (each.action == directive_action::reject && opens_directive(line, each.keyword)) {
            return model::line_diagnostic(each.report, "in", line_number);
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
