// What the fuzz targets share: a check that libFuzzer takes for a finding, an exact-size copy of
// the input for a transform to edit, a capture of what a call writes to a descriptor, and a
// reference test for the directives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

[[noreturn]] void fuzz_fail(const char *condition, const char *file, int line);

// Aborts with the failed condition named, on the descriptor that standard error had at start.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : fuzz_fail(#condition, __FILE__, __LINE__))

/// A line copied into a heap block of exactly its size: under AddressSanitizer, a transform
/// that reads or writes a single byte before or past the line is reported at that access.
class exact_line {
  public:
    exact_line(const uint8_t *data, size_t size);

    char *data()
    {
        return bytes.get();
    }
    size_t size() const
    {
        return length;
    }
    std::string_view view(size_t prefix) const
    {
        return {bytes.get(), prefix};
    }

  private:
    std::unique_ptr<char[]> bytes;
    size_t length;
};

using line_transform = size_t (*)(char *line, size_t length);

/// Runs the transform on an exact_line copy of the input, checks that the line got no longer
/// and gives back what is left of it.
std::string transformed(line_transform transform, std::string_view input);

/// Checks that a second pass of the transform leaves its result as it is.
void check_idempotent(line_transform transform, std::string_view result);

/// Sends a descriptor to a memory file for the length of a call and gives back what was
/// written to it. Sanitizer reports keep going to the original standard error.
class descriptor_capture {
  public:
    explicit descriptor_capture(int target);
    void begin();
    std::string end();

  private:
    int target;
    int saved = -1;
    int memory = -1;
};

/// True when the line opens the directive: the keyword in the first column, then any spaces
/// and tabs, then "{".
bool opens_directive(std::string_view line, std::string_view keyword);

bool is_blank_byte(char byte);
