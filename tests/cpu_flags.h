// What the processor has as the operating system lists it, so that the tests of the kernels and
// of their feature test do not rest on the program's own answer.
#pragma once

#include <cctype>
#include <cstdlib>
#include <fstream>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <sstream>
#include <string>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
/// Whether the C library has been told to take the feature for missing, which it then reports
/// as missing to the program that asks it: GLIBC_TUNABLES holds glibc.cpu.hwcaps=-NAME, NAME as
/// the C library names it (AVX2, LZCNT). Only where the program asks the C library.
inline bool c_library_told_missing(std::string_view name)
{
#if __has_include(<sys/platform/x86.h>)
    const char *tunables = getenv("GLIBC_TUNABLES");
    std::istringstream entries(tunables != nullptr ? tunables : "");
    constexpr std::string_view hwcaps = "glibc.cpu.hwcaps=";
    for (std::string entry; std::getline(entries, entry, ':');) {
        std::istringstream items(entry.starts_with(hwcaps) ? entry.substr(hwcaps.size()) : "");
        for (std::string item; std::getline(items, item, ',');) {
            if (item.starts_with('-') && std::string_view(item).substr(1) == name) {
                return true;
            }
        }
    }
#endif
    (void)name;
    return false;
}

/// Whether /proc/cpuinfo lists the flag ("avx2", "popcnt", "bmi1", "bmi2", "abm", which is how
/// it names LZCNT, "clflushopt"); where /proc is not mounted, as the compiler's runtime sees them.
/// A feature that the C library has been told to take for missing is missing.
inline bool processor_lists(std::string_view flag)
{
    std::string c_library_name = flag == "abm" ? "LZCNT" : std::string(flag);
    for (char &letter : c_library_name) {
        letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
    }
    if (c_library_told_missing(c_library_name)) {
        return false;
    }
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string word; words >> word;) {
                if (word == flag) {
                    return true;
                }
            }
            return false;
        }
    }
    if (flag == "avx2") {
        return __builtin_cpu_supports("avx2");
    }
    if (flag == "bmi1") {
        return __builtin_cpu_supports("bmi");
    }
    if (flag == "bmi2") {
        return __builtin_cpu_supports("bmi2");
    }
    if (flag == "abm") {
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        return __get_cpuid(0x80000001U, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
    }
    if (flag == "clflushopt") {
        unsigned eax = 0;
        unsigned ebx = 0;
        unsigned ecx = 0;
        unsigned edx = 0;
        return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_CLFLUSHOPT) != 0;
    }
    return flag == "popcnt" && __builtin_cpu_supports("popcnt");
}

/// Whether the processor has all that the AVX2 kernel is compiled for.
inline bool processor_runs_avx2_kernel()
{
    return processor_lists("avx2") && processor_lists("popcnt") && processor_lists("bmi1") &&
           processor_lists("bmi2") && processor_lists("abm");
}
#endif
