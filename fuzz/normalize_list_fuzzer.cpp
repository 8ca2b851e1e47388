// normalize_list over arbitrary bytes. It is idempotent: what it leaves holds no blank and no
// newline, no two commas in a row and no trailing comma, and on such a line every byte is
// copied as it is. The record pass of every kernel that runs here makes of the line, up to its
// first newline, the record that the model of the stages makes of it.

#include "fuzz/fuzz_support.h"
#include "pipeline/kernel.h"
#include "tests/model.h"
#include "transforms/transforms.h"

#include <algorithm>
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

// The record of the line's first line, of at most the line limit, by each kernel's pass.
void check_record_pass(std::string_view input)
{
    std::string line(input.substr(0, std::min(input.find('\n'), MAX_LINE_LENGTH - 1)));
    line += '\n';
    model::outcome expected;
    model::run_line({"r", false, false, false}, "input", 1, line, expected);
    line.append(PASS_OVERRUN, '(');
    const record_format format = {"r", false};
    std::string out(record_pass_room(1), '\0');
    for (const kernel *const *each = compiled_kernels; *each != nullptr; each++) {
        if ((*each)->runs_here()) {
            const record_batch batch = (*each)->records(line.data(), line.size() - PASS_OVERRUN,
                                                        format, out.data(), out.size());
            FUZZ_CHECK(batch.lines == 1 && batch.taken == line.size() - PASS_OVERRUN);
            FUZZ_CHECK(out.substr(0, batch.written) == expected.out);
        }
    }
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

    check_record_pass(input);

    check_idempotent(normalize_list, result);
    return 0;
}
