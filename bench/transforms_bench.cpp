// The cost of each transform on lines like those of real configuration files, per line and
// per byte. A change to a transform shows here before it shows in bench/run.sh.

#include "pipeline/kernel.h"
#include "transforms/transforms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// Lines as they come in configuration files: items and groups between sloppy separators,
// comments, blank lines, directives. A thousand different ones, so that the branch predictor
// cannot learn them by heart, as it could not in a real file.
std::vector<std::string> make_typical_lines()
{
    static const char *const items[] = {"edge26",
                                        "148.13.215.129",
                                        "db",
                                        "queue",
                                        "cache-36.corp.example.net",
                                        "ldap",
                                        "api30",
                                        "(front ntp-11.example.org)",
                                        "(a, b )",
                                        "mail-0.lan"};
    static const char *const separators[] = {" ", " ", ", ", ",", "  ", "\t", " , ", ",,"};
    static const char *const tails[] = {"", "", "", "", "  # retired", "#ops", " ", "\t "};
    static const char *const whole[] = {"",          "# owner: ops rack", "    # see rack",
                                        "file {db}", "delete {x}",        " \t"};
    std::mt19937 random(3);
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; i++) {
        std::string line;
        if (random() % 5 == 0) {
            line = whole[random() % std::size(whole)];
        } else {
            const unsigned count = 1 + random() % 7;
            for (unsigned item = 0; item < count; item++) {
                line += item > 0 ? separators[random() % std::size(separators)] : "";
                line += items[random() % std::size(items)];
            }
            line += tails[random() % std::size(tails)];
        }
        lines.push_back(line + "\n");
    }
    return lines;
}

const std::vector<std::string> typical_lines = make_typical_lines();

size_t total_bytes()
{
    size_t bytes = 0;
    for (const std::string &line : typical_lines) {
        bytes += line.size();
    }
    return bytes;
}

// Bytes per second over the typical lines, and the time per line.
void report_typical_lines(benchmark::State &state)
{
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(total_bytes()));
    state.counters["per_line"] = benchmark::Counter(static_cast<double>(typical_lines.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// Runs the transform on a fresh copy of every typical line per iteration; the copy is part of
// what the pipeline pays too, since a line is transformed where it was read.
template <typename Transform> void run_on_lines(benchmark::State &state, Transform transform)
{
    char buffer[4200];
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable drives the timing
    for (auto _ : state) {
        for (const std::string &line : typical_lines) {
            line.copy(buffer, line.size());
            benchmark::DoNotOptimize(transform(buffer, line.size()));
            benchmark::ClobberMemory();
        }
    }
    report_typical_lines(state);
}

void strip_comment_lines(benchmark::State &state)
{
    run_on_lines(state, strip_comment);
}

// After comment stripping, as the pipeline hands lines on.
void normalize_list_lines(benchmark::State &state)
{
    run_on_lines(state, [](char *line, size_t length) {
        return normalize_list(line, strip_comment(line, length));
    });
}

// The kernel of the benchmark's argument: its place in compiled_kernels.
const kernel &kernel_of_argument(benchmark::State &state)
{
    const kernel &passes = *compiled_kernels[state.range(0)];
    if (!passes.runs_here()) {
        state.SkipWithError("the processor does not run this kernel");
    }
    state.SetLabel(passes.name);
    return passes;
}

// The record pass of a kernel, straight from the lines as read, comment and all, as -n takes
// them, a read buffer's worth at a time.
void record_pass(benchmark::State &state)
{
    const kernel &passes = kernel_of_argument(state);
    std::string text;
    for (const std::string &line : typical_lines) {
        text += line;
    }
    const size_t length = text.size();
    text.append(PASS_OVERRUN, '\0');
    const record_format format = {"hosts", false};
    std::string out(size_t{64} * 1024, ' ');
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable drives the timing
    for (auto _ : state) {
        for (size_t at = 0; at < length;) {
            const record_batch batch =
                passes.records(text.data() + at, length - at, format, out.data(), out.size());
            benchmark::DoNotOptimize(batch.written);
            benchmark::ClobberMemory();
            at += batch.taken;
            if (batch.stalled) {
                break;
            }
        }
    }
    report_typical_lines(state);
}

void blank_file_directive_lines(benchmark::State &state)
{
    run_on_lines(state, blank_file_directive);
}

// Skips the lines it would reject, which would write a diagnostic each time.
void reject_bogus_directive_lines(benchmark::State &state)
{
    run_on_lines(state, [](char *line, size_t length) {
        return opened_directive(line, length, directive_action::reject) != nullptr
                   ? length
                   : reject_bogus_directive("bench", 1, line, length);
    });
}

// The scan of a kernel over a buffer of lines that all pass unchanged, as in plain output
// (second argument 0) and with -s -F (1).
void unchanged_run_of_lines(benchmark::State &state)
{
    const kernel &passes = kernel_of_argument(state);
    const bool on = state.range(1) != 0;
    const directive_rules rules = {on, on};
    std::string text;
    while (text.size() < size_t{128} * 1024) {
        text += "web-12.example.org, cache3 10.1.2.3 (alpha beta) mirror\n";
    }
    const size_t length = text.size();
    text.append(PASS_OVERRUN, ' ');
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable drives the timing
    for (auto _ : state) {
        line_scan scan = scan_start(text.data(), length, rules);
        benchmark::DoNotOptimize(passes.scan(scan));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

// The strip pass of a kernel, of -c (second argument 0) and -c -s -F (1) over 8 MB of the typical
// lines in random order, a read buffer's worth at a time, stepping over each line it leaves to the
// line stages as the pipeline does. The text must not repeat within what the branch predictor can
// learn, or the pass looks far quicker than it is on a real file.
void strip_pass(benchmark::State &state)
{
    const kernel &passes = kernel_of_argument(state);
    const bool screening = state.range(1) != 0;
    const directive_rules rules = {screening, screening};
    constexpr size_t window = size_t{128} * 1024;
    std::mt19937 random(9);
    std::string text;
    while (text.size() < size_t{8} * 1024 * 1024) {
        text += typical_lines[random() % typical_lines.size()];
    }
    const size_t length = text.size();
    text.append(PASS_OVERRUN, ' ');
    std::string out(window + PASS_OVERRUN, ' ');
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable drives the timing
    for (auto _ : state) {
        for (size_t at = 0; at < length;) {
            const size_t end = std::min(length, (at / window + 1) * window);
            const stripped_run run = passes.strip(text.data() + at, end - at, out.data(), rules);
            benchmark::DoNotOptimize(run.written);
            at += run.taken;
            const char *newline =
                static_cast<const char *>(memchr(text.data() + at, '\n', length - at));
            at = newline != nullptr ? static_cast<size_t>(newline + 1 - text.data()) : length;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(length));
}

} // namespace

// Every compiled kernel, with each of the values of a second argument.
void each_kernel(benchmark::internal::Benchmark *benchmark, std::initializer_list<int64_t> values)
{
    for (int64_t place = 0; compiled_kernels[place] != nullptr; place++) {
        for (const int64_t value : values) {
            benchmark->Args({place, value});
        }
    }
}

BENCHMARK(strip_comment_lines);
BENCHMARK(normalize_list_lines);
BENCHMARK(blank_file_directive_lines);
BENCHMARK(reject_bogus_directive_lines);
BENCHMARK(record_pass)->Apply([](benchmark::internal::Benchmark *b) { each_kernel(b, {0}); });
BENCHMARK(unchanged_run_of_lines)->Apply([](benchmark::internal::Benchmark *b) {
    each_kernel(b, {0, 1});
});
BENCHMARK(strip_pass)->Apply([](benchmark::internal::Benchmark *b) { each_kernel(b, {0, 1}); });
