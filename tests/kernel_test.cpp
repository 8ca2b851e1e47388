// The kernel the run takes: the one the build forces with CFGFILTER_KERNEL, else the best the
// processor has. The other tests of the kernels run every kernel this processor can, one after
// another, so none of them sees which one the program itself takes.
//
// The program is this same cfgfilter_core library with main() beside it, and its kernel is
// decided by active_kernel() in pipeline/kernel.cpp, whose forcing is a compile definition of
// that file within the library. The program and these tests therefore link the same object, and
// on the same processor take the same kernel: when this test passes, the end-to-end suite of the
// same build, which .ci/kernels runs with each kernel forced, runs the program in that kernel.
// Where the build chooses, CTest runs it once more with the C library told that the processor
// lacks AVX2 (tests/CMakeLists.txt), which tests/cpu_flags.h then takes for missing too.

#include "pipeline/kernel.h"
#include "tests/cpu_flags.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The best kernel for the processor that runs the test, among those of the compiler's target.
std::string best_kernel_here()
{
#if defined(__x86_64__)
    return processor_runs_avx2_kernel() ? "avx2" : "sse2";
#elif defined(__aarch64__)
    return "neon";
#else
    return "portable";
#endif
}

TEST(kernel, the_run_takes_the_forced_kernel_or_else_the_best_one_here)
{
    const std::string asked = CFGFILTER_ASKED_KERNEL; // the build's CFGFILTER_KERNEL
    const std::string expected = asked == "auto" ? best_kernel_here() : asked;
    EXPECT_EQ(active_kernel().name, expected) << "the build asked for the kernel " << asked;
}

} // namespace
