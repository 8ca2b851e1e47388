#include "pipeline/cpu_features.h"

// The C library has looked at the processor before the program starts, and says what it found
// for the asking; the compiler's own test runs a dozen CPUID instructions more at start-up,
// each of which costs microseconds in a virtual machine. That test is the fallback where the C
// library has no such answer (before glibc 2.33, or another C library).
#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<sys/platform/x86.h>)
// The header is written for C and names its type _Bool, which GCC takes in C++ and clang not.
#define _Bool bool // NOLINT(bugprone-reserved-identifier)
#include <sys/platform/x86.h>
#undef _Bool
#define CFGFILTER_LIBC_CPU_FEATURES
#elif defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && !defined(CFGFILTER_LIBC_CPU_FEATURES)
// Not every compiler's test knows LZCNT by a name of its own: one CPUID leaf tells.
bool lzcnt_in_cpuid()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid(0x80000001U, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_LZCNT) != 0;
}

// Nor CLFLUSHOPT, which the writer thread uses rather than a kernel.
bool clflushopt_in_cpuid()
{
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_CLFLUSHOPT) != 0;
}
#endif

struct cpu_feature {
    std::string_view name;
    bool present;
};

// Whether the one feature is in the table of those the kernels and the writer thread need.
bool has_feature(std::string_view name)
{
#if defined(__x86_64__) || defined(__i386__)
    // Asked at each call, not kept: the answers are only sure once the runtime has looked at
    // the processor, which a static initialiser might come before.
    const cpu_feature known[] = {
#if defined(CFGFILTER_LIBC_CPU_FEATURES)
        {"avx2", CPU_FEATURE_ACTIVE(AVX2)},
        {"popcnt", CPU_FEATURE_ACTIVE(POPCNT)},
        {"bmi", CPU_FEATURE_ACTIVE(BMI1)},
        {"bmi2", CPU_FEATURE_ACTIVE(BMI2)},
        {"lzcnt", CPU_FEATURE_ACTIVE(LZCNT)},
        {"clflushopt", CPU_FEATURE_ACTIVE(CLFLUSHOPT)},
#else
        {"avx2", __builtin_cpu_supports("avx2") != 0},
        {"popcnt", __builtin_cpu_supports("popcnt") != 0},
        {"bmi", __builtin_cpu_supports("bmi") != 0},
        {"bmi2", __builtin_cpu_supports("bmi2") != 0},
        {"lzcnt", lzcnt_in_cpuid()},
        {"clflushopt", clflushopt_in_cpuid()},
#endif
    };
    for (const cpu_feature &feature : known) {
        if (feature.name == name) {
            return feature.present;
        }
    }
#endif
    (void)name;
    return false;
}

} // namespace

bool cpu_has_features(std::string_view features)
{
    while (!features.empty()) {
        const size_t comma = features.find(',');
        if (!has_feature(features.substr(0, comma))) {
            return false;
        }
        features.remove_prefix(comma == std::string_view::npos ? features.size() : comma + 1);
    }
    return true;
}
