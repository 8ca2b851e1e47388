// strip_comment over arbitrary bytes. It is idempotent: what it leaves has no trailing blank or
// newline, and its only "#" is the last byte, after text or after the lone space of " #", so a
// second pass cuts at that "#" and rebuilds the same line.

#include "fuzz/fuzz_support.h"
#include "transforms/transforms.h"

#include <string>

namespace {

bool only_blanks_and_newlines(std::string_view bytes)
{
    for (const char byte : bytes) {
        if (byte != '\n' && !is_blank_byte(byte)) {
            return false;
        }
    }
    return true;
}

// The text kept in front of the cut: a prefix of the input that loses exactly its trailing
// blanks and newlines.
void check_kept_text(std::string_view input, std::string_view kept, size_t cut)
{
    FUZZ_CHECK(input.substr(0, kept.size()) == kept);
    FUZZ_CHECK(only_blanks_and_newlines(input.substr(kept.size(), cut - kept.size())));
    FUZZ_CHECK(kept.empty() || (kept.back() != '\n' && !is_blank_byte(kept.back())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::string result = transformed(strip_comment, input);
    const size_t length = result.size();

    const size_t hash = input.find('#');
    if (hash == std::string_view::npos) {
        check_kept_text(input, result, size);
    } else if (hash == 0) {
        FUZZ_CHECK(length == 0);
    } else {
        FUZZ_CHECK(length > 0 && result.find('#') == length - 1);
        const std::string kept = result.substr(0, length - 1);
        if (kept == " ") {
            FUZZ_CHECK(only_blanks_and_newlines(input.substr(0, hash)));
        } else {
            FUZZ_CHECK(!kept.empty());
            check_kept_text(input, kept, hash);
        }
    }

    check_idempotent(strip_comment, result);
    return 0;
}
