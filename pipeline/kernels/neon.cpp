// The passes in the NEON kernel, which every 64-bit ARM processor runs: it needs nothing beyond
// what the compiler targets. Compiled by every build; empty unless the compiler targets 64-bit
// ARM.
#if defined(__aarch64__)

#include "pipeline/kernel.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include <arm_neon.h>
#include <array>
#include <cstring>

#include "pipeline/kernels/neon_layer.h"
#include "pipeline/passes.h"

extern const kernel neon_kernel;
const kernel neon_kernel = kernel_of<neon_layer>("neon", runs_everywhere);

#endif
