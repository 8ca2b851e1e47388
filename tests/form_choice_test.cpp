// The form the run takes: the one the build forces with CFGFILTER_FORM, else the best the
// processor has. The other tests of the forms run every form this processor can, one after
// another, so none of them sees which one the program itself takes.
//
// The program is this same cfgfilter_core library with main() beside it, and its form is
// decided by active_form() in pipeline/form.cpp, whose forcing is a compile definition of that
// file within the library. The program and these tests therefore link the same object, and on
// the same processor take the same form: when this test passes, the end-to-end suite of the
// same build, which .ci/forms runs in each forced form, runs the program in that form.

#include "pipeline/form.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

#if defined(__x86_64__)
// Whether the processor has AVX2 and POPCNT as the kernel lists its features, so that the
// expectation does not rest on the feature test of pipeline/form.cpp; where /proc is not
// mounted, as the compiler's runtime sees them.
bool processor_has_avx2_and_popcnt()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            bool avx2 = false;
            bool popcnt = false;
            for (std::string word; words >> word;) {
                avx2 = avx2 || word == "avx2";
                popcnt = popcnt || word == "popcnt";
            }
            return avx2 && popcnt;
        }
    }
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}
#endif

// The best form for the processor that runs the test, among those of the compiler's target.
std::string best_form_here()
{
#if defined(__x86_64__)
    return processor_has_avx2_and_popcnt() ? "avx2" : "sse2";
#elif defined(__aarch64__)
    return "neon";
#else
    return "portable";
#endif
}

TEST(form_choice, the_run_takes_the_forced_form_or_else_the_best_one_here)
{
    const std::string asked = CFGFILTER_ASKED_FORM; // the build's CFGFILTER_FORM
    const std::string expected = asked == "auto" ? best_form_here() : asked;
    EXPECT_EQ(active_form().name, expected) << "the build asked for the form " << asked;
}

} // namespace
