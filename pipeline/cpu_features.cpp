#include "pipeline/cpu_features.h"

namespace {

struct cpu_feature {
    std::string_view name;
    bool present;
};

// Whether the one feature is in the table of those the kernels need.
bool has_feature(std::string_view name)
{
#if defined(__x86_64__) || defined(__i386__)
    // Asked at each call, not kept: the answers are only sure once the runtime has looked at
    // the processor, which a static initialiser might come before.
    const cpu_feature known[] = {
        {"avx2", __builtin_cpu_supports("avx2") != 0},
        {"popcnt", __builtin_cpu_supports("popcnt") != 0},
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
