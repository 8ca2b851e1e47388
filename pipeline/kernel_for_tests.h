// What the tests and the fuzzer ask of the kernels beyond what the program does.
#pragma once

#include "pipeline/kernel.h"

/// Makes the rest of the run take this kernel, which must run here, in place of the one
/// active_kernel() would choose.
void use_kernel(const kernel &passes);
