// The processor kernels that the tests hold to the line transforms: every kernel compiled into
// the build that this processor runs.
#pragma once

#include "pipeline/kernel.h"

#include <vector>

inline std::vector<const kernel *> kernels_here()
{
    std::vector<const kernel *> kernels;
    for (const kernel *const *each = compiled_kernels; *each != nullptr; each++) {
        if ((*each)->runs_here()) {
            kernels.push_back(*each);
        }
    }
    return kernels;
}
