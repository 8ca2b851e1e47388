// blank_file_directive, and match_directive with every keyword of the directive table, over
// arbitrary bytes. Blanking is idempotent: a blanked line starts with a space, so it no longer
// opens a directive and a second pass leaves it alone.

#include "fuzz/fuzz_support.h"
#include "transforms/transforms.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    exact_line line(data, size);
    bool opens = false;
    for (const directive &each : DIRECTIVES) {
        const bool opens_this = opens_directive(input, each.keyword);
        FUZZ_CHECK(match_directive(line.data(), line.size(), each.keyword) == opens_this);
        opens = opens || (each.action == directive_action::blank && opens_this);
    }

    const std::string result = transformed(blank_file_directive, input);
    FUZZ_CHECK(result.size() == size);
    const size_t blanked = opens ? std::min(input.find('\n'), size) : 0;
    FUZZ_CHECK(result.substr(0, blanked) == std::string(blanked, ' '));
    FUZZ_CHECK(std::string_view(result).substr(blanked) == input.substr(blanked));

    check_idempotent(blank_file_directive, result);
    return 0;
}
