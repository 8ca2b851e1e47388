// normalize_list over arbitrary bytes. It is idempotent: what it leaves holds no blank and no
// newline, no two commas in a row and no trailing comma, and on such a line every byte is
// copied as it is. The vector form, where the build has one, gives what the portable form
// gives, byte for byte.

#include "fuzz/fuzz_support.h"
#include "transforms/normalize_list_paths.h"
#include "transforms/transforms.h"

#include <string>

namespace {

// The items' bytes in order: all that is not a separator, which the transform must keep.
std::string item_bytes(std::string_view line)
{
    std::string items;
    for (const char byte : line) {
        if (byte != ',' && byte != '\n' && !is_blank_byte(byte)) {
            items += byte;
        }
    }
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string result = transformed(normalize_list, input);

    FUZZ_CHECK(item_bytes(result) == item_bytes(input));
    FUZZ_CHECK(result.find_first_of(" \t\n") == std::string_view::npos);
    FUZZ_CHECK(result.find(",,") == std::string_view::npos);
    FUZZ_CHECK(result.empty() || result.back() != ',');

    FUZZ_CHECK(transformed(normalize_list_portable, input) == result);

    check_idempotent(normalize_list, result);
    return 0;
}
