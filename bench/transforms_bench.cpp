// The cost of each transform on lines like those of real configuration files, per line and
// per byte. A change to a transform shows here before it shows in bench/run.sh.

#include "pipeline/stripped_lines.h"
#include "pipeline/unchanged_lines.h"
#include "transforms/normalize_list_paths.h"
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
template <size_t (*Normalize)(char *, size_t)> void normalize_lines(benchmark::State &state)
{
    run_on_lines(state, [](char *line, size_t length) {
        return Normalize(line, strip_comment(line, length));
    });
}

// A record's value straight from the line as read, comment and all, as the pipeline builds it
// in record output.
template <record_value (*Form)(const char *, size_t, size_t, char *)>
void record_value_lines(benchmark::State &state)
{
    std::string text;
    for (const std::string &line : typical_lines) {
        text += line;
    }
    text.append(NORMALIZE_ROOM, '\0');
    char out[4096 + NORMALIZE_ROOM];
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable drives the timing
    for (auto _ : state) {
        const size_t length = text.size() - NORMALIZE_ROOM;
        for (size_t at = 0; at < length;) {
            const record_value value = Form(text.data() + at, length - at, 4096, out);
            benchmark::DoNotOptimize(value.value_length);
            benchmark::ClobberMemory();
            at += value.line_length;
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
        return match_directive(line, length, "delete")
                   ? length
                   : reject_bogus_directive("bench", 1, line, length);
    });
}

// The run finder over a buffer of lines that all pass unchanged, as in plain and -c output.
void unchanged_run_of_lines(benchmark::State &state)
{
    const bool on = state.range(0) != 0;
    const unchanged_rules rules = {on, on, on};
    std::string text;
    while (text.size() < size_t{128} * 1024) {
        text += "web-12.example.org, cache3 10.1.2.3 (alpha beta) mirror\n";
    }
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable drives the timing
    for (auto _ : state) {
        line_scan scan = scan_start(text.data(), text.size(), rules);
        benchmark::DoNotOptimize(scan_next(scan));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The strip pass of -c (argument 0) and -c -s -F (1) over 8 MB of the typical lines in random
// order, a read buffer's worth at a time, stepping over each line it leaves to the line stages
// as the pipeline does. The text must not repeat within what the branch predictor can learn, or
// the pass looks far quicker than it is on a real file.
void strip_pass(benchmark::State &state)
{
    const bool screening = state.range(0) != 0;
    const unchanged_rules rules = {true, screening, screening};
    constexpr size_t window = size_t{128} * 1024;
    std::mt19937 random(9);
    std::string text;
    while (text.size() < size_t{8} * 1024 * 1024) {
        text += typical_lines[random() % typical_lines.size()];
    }
    const size_t length = text.size();
    text.append(STRIP_ROOM, ' ');
    std::string out(window + STRIP_ROOM, ' ');
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop variable drives the timing
    for (auto _ : state) {
        for (size_t at = 0; at < length;) {
            const size_t end = std::min(length, (at / window + 1) * window);
            const stripped_run run = strip_lines(text.data() + at, end - at, out.data(), rules);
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

BENCHMARK(strip_comment_lines);
BENCHMARK(normalize_lines<normalize_list_portable>)->Name("normalize_list_portable");
#if defined(CFGFILTER_HAVE_SSE2)
BENCHMARK(normalize_lines<normalize_list_sse2>)->Name("normalize_list_sse2");
#endif
#if defined(CFGFILTER_HAVE_AVX2_FORM)
BENCHMARK(normalize_lines<normalize_list_avx2>)->Name("normalize_list_avx2");
BENCHMARK(record_value_lines<record_value_avx2_into>)->Name("record_value_avx2");
#endif
BENCHMARK(record_value_lines<record_value_portable_into>)->Name("record_value_portable");
BENCHMARK(blank_file_directive_lines);
BENCHMARK(reject_bogus_directive_lines);
BENCHMARK(unchanged_run_of_lines)->Arg(0)->Arg(1);
BENCHMARK(strip_pass)->Arg(0)->Arg(1);
