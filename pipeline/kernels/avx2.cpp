// The passes in the AVX2 kernel, for x86-64 processors that have AVX2, POPCNT and the bit
// manipulation instructions that every processor with AVX2 has (BMI1, BMI2 and LZCNT).
// Compiled by every build; empty unless the compiler targets x86-64.
#if defined(__x86_64__)

#include "pipeline/cpu_features.h"
#include "pipeline/kernel.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include <array>
#include <cstring>
#include <immintrin.h>

#include "pipeline/kernels/target.h"

// What the passes are compiled for, and so what the processor must have to run them. The bit
// instructions take a count of 0 without a branch and shift by a register in one step, which the
// masks of the passes do at every block.
#define AVX2_NEEDS "avx2,popcnt,bmi,bmi2,lzcnt"

namespace {

// Outside the target region: it runs before anyone knows whether the processor has AVX2.
bool avx2_runs_here()
{
    return cpu_has_features(AVX2_NEEDS);
}

} // namespace

CFGFILTER_TARGET_REGION(AVX2_NEEDS)
#include "pipeline/kernels/avx2_layer.h"
#include "pipeline/passes.h"

extern const kernel avx2_kernel;
const kernel avx2_kernel = kernel_of<avx2_layer>("avx2", avx2_runs_here);
CFGFILTER_END_TARGET_REGION

#endif
