// The whole per-file pipeline over arbitrary bytes and an arbitrary set of options: the input
// is a memory file opened by its /proc/self/fd path, read by the program's own reader, and
// standard output and standard error go to memory files for the length of the run.
//
// The first byte selects the options and the second the record name and the padding; the rest
// is the input text. Padding, a run of comment lines of the greatest length put in front of the
// text, moves the text across the end of the first buffer's worth of input, where the reader has
// to read on in the middle of a line; being comments, they cost the stages little.
//
// Each run is checked twice over: against what each option set promises whatever the line
// transforms do (the record form, one line out per line in, a byte-for-byte copy), and against
// the model of the stages, which builds the output and the diagnostics of one input from a plain
// line split and the line transforms themselves.
// Built once with the kernel the run chooses, and once more with CFGFILTER_FUZZ_KERNEL naming
// the kernel to run in.

#include "fuzz/fuzz_support.h"
#include "pipeline/kernel_for_tests.h"
#include "pipeline/output.h"
#include "pipeline/pipeline.h"
#include "pipeline/reader.h"
#include "tests/model.h"

#include <iterator>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t TYPICAL_BUFFER = STREAM_READ_SIZE; // the padding aims around this offset

struct run_options {
    const char *record_name; // null for none
    bool strip_comments;
    bool screen_directives;
    bool blank_file_directives;
    bool read_twice;
};

const char *const record_names[] = {"h", "", "two words"};

run_options decode_options(uint8_t bits, uint8_t name)
{
    return {(bits & 1) != 0 ? record_names[name % std::size(record_names)] : nullptr,
            (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, (bits & 16) != 0};
}

std::string padding(uint8_t choice)
{
    static const std::string lines = [] {
        std::string text;
        while (text.size() < TYPICAL_BUFFER + 2 * model::LINE_LIMIT) {
            text += "#" + std::string(model::LINE_LIMIT - 2, 'p') + "\n";
        }
        return text;
    }();
    return lines.substr(0, TYPICAL_BUFFER - model::LINE_LIMIT + size_t{choice} * 32);
}

// The options as they were set, which the model follows by its own rule.
model::options as_set(const run_options &options)
{
    model::options set = {std::nullopt, options.strip_comments, options.screen_directives,
                          options.blank_file_directives};
    if (options.record_name != nullptr) {
        set.record_name = options.record_name;
    }
    return set;
}

size_t count_lines(std::string_view text)
{
    size_t count = 0;
    for (const char byte : text) {
        count += byte == NEWLINE ? 1 : 0;
    }
    return count;
}

std::string joined(const model::split_text &split)
{
    std::string text;
    for (const std::string_view line : split.lines) {
        text += line;
    }
    return text;
}

// What holds of one pass whatever the transforms do.
void check_form(const run_options &options, const model::split_text &split, std::string_view out)
{
    if (options.record_name != nullptr) {
        const std::string head = std::string(options.record_name).append(RECORD_OPEN);
        size_t records = 0;
        while (!out.empty()) {
            const size_t end = out.find(NEWLINE);
            FUZZ_CHECK(end != std::string_view::npos);
            const std::string_view record = out.substr(0, end);
            FUZZ_CHECK(record.size() > head.size() + 1 && record.substr(0, head.size()) == head);
            FUZZ_CHECK(record.back() == RECORD_CLOSE.front());
            FUZZ_CHECK(record.find_first_of(std::string_view(BLANKS.data(), BLANKS.size()),
                                            head.size()) == std::string_view::npos);
            out.remove_prefix(end + 1);
            records++;
        }
        FUZZ_CHECK(records <= split.lines.size());
    } else if (options.strip_comments) {
        FUZZ_CHECK(count_lines(out) == split.lines.size());
        FUZZ_CHECK(out.empty() || out.back() == NEWLINE);
    } else if (!options.screen_directives) {
        const std::string copy = joined(split);
        FUZZ_CHECK(out.size() == copy.size());
        for (size_t at = 0; at < copy.size(); at++) {
            FUZZ_CHECK(out[at] == copy[at] || (options.blank_file_directives && out[at] == ' '));
        }
    }
}

class memory_input {
  public:
    memory_input() : fd(memfd_create("input", MFD_CLOEXEC))
    {
        FUZZ_CHECK(fd >= 0);
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    void fill(const std::string &contents)
    {
        FUZZ_CHECK(pwrite(fd, contents.data(), contents.size(), 0) ==
                   static_cast<ssize_t>(contents.size()));
        FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(contents.size())) == 0);
    }
    const std::string &name() const
    {
        return path;
    }

  private:
    int fd;
    std::string path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static memory_input input;
    static descriptor_capture out_capture(STDOUT_FILENO);
    static descriptor_capture err_capture(STDERR_FILENO);
    if (size < 2) {
        return -1;
    }
#if defined(CFGFILTER_FUZZ_KERNEL)
    const kernel *const named = kernel_named(CFGFILTER_FUZZ_KERNEL);
    FUZZ_CHECK(named != nullptr); // a kernel of that name is built
    use_kernel(*named);
#endif
    const run_options options = decode_options(data[0], data[1]);
    std::string contents = (data[0] & 0x60) == 0x60 ? padding(data[1]) : std::string();
    contents.append(reinterpret_cast<const char *>(data + 2), size - 2);
    input.fill(contents);

    exit_status = 0;
    out_capture.begin();
    err_capture.begin();
    const int passes = options.read_twice ? 2 : 1;
    // As the driver derives them; the model below follows the options as they were set.
    const stage_settings stages =
        derive_stage_settings({options.record_name, options.strip_comments,
                               options.screen_directives, options.blank_file_directives});
    for (int pass = 0; pass < passes; pass++) {
        process_file(input.name().c_str(), stages);
    }
    output_flush();
    const std::string err = err_capture.end();
    const std::string out = out_capture.end();

    const model::split_text split = model::split_lines(contents);
    const model::outcome once = model::run_input(as_set(options), input.name(), contents);
    FUZZ_CHECK(out.size() == once.out.size() * passes);
    check_form(options, split, std::string_view(out).substr(0, once.out.size()));
    FUZZ_CHECK(out.substr(0, once.out.size()) == once.out);
    FUZZ_CHECK(out.substr(once.out.size()) == (passes == 2 ? once.out : ""));
    FUZZ_CHECK(err == (passes == 2 ? once.err + once.err : once.err));
    FUZZ_CHECK(exit_status == (err.empty() ? 0 : 1));
#if defined(CFGFILTER_FUZZ_KERNEL)
    // The passes were those of the kernel named, not of the one the processor would choose,
    // whose output is the same.
    FUZZ_CHECK(&active_kernel() == named);
#endif
    return 0;
}
