// The passes in the SSE2 kernel, which every x86-64 processor runs: it needs nothing beyond
// what the compiler targets. Compiled by every build; empty unless the compiler targets x86-64.
#if defined(__x86_64__)

#include "pipeline/kernel.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include "pipeline/kernels/sse2_layer.h"
#include "pipeline/passes.h"

extern const kernel sse2_kernel;
const kernel sse2_kernel = kernel_of<sse2_layer>("sse2", runs_everywhere);

#endif
