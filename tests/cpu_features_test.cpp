// The feature test that decides which kernels run here: a list holds when each of its features
// does, as the operating system lists them, and a feature it does not know never holds.

#include "pipeline/cpu_features.h"
#include "tests/cpu_flags.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct feature_case {
    const char *features;
    bool expected;
};

std::vector<feature_case> feature_cases()
{
    std::vector<feature_case> cases = {
        {"", true},
        {"no-such-feature", false},
        {"avx2x", false},
    };
#if defined(__x86_64__) || defined(__i386__)
    const bool avx2 = processor_lists("avx2");
    const bool popcnt = processor_lists("popcnt");
    const bool bmi = processor_lists("bmi1");
    const bool bmi2 = processor_lists("bmi2");
    const bool lzcnt = processor_lists("abm");
    const bool clflushopt = processor_lists("clflushopt");
    cases.insert(cases.end(),
                 {
                     {"avx2", avx2},
                     {"popcnt", popcnt},
                     {"bmi", bmi},
                     {"bmi2", bmi2},
                     {"lzcnt", lzcnt},
                     {"clflushopt", clflushopt},
                     {"avx2,popcnt,bmi,bmi2,lzcnt", avx2 && popcnt && bmi && bmi2 && lzcnt},
                     {"avx2,popcnt", avx2 && popcnt},
                     {"popcnt,avx2", avx2 && popcnt},
                     {"popcnt,no-such-feature", false},
                     {"no-such-feature,popcnt", false},
                 });
#else
    // No feature is known where no kernel needs one.
    cases.push_back({"popcnt", false});
#endif
    return cases;
}

TEST(cpu_features, a_list_holds_when_every_feature_in_it_does)
{
    for (const feature_case &each : feature_cases()) {
        EXPECT_EQ(cpu_has_features(each.features), each.expected) << '"' << each.features << '"';
    }
}

} // namespace
