// The passes in the portable kernel, which every build has and every processor runs.
#include "pipeline/kernel.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include "pipeline/kernels/portable_layer.h"
#include "pipeline/passes.h"

extern const kernel portable_kernel;
const kernel portable_kernel = kernel_of<portable_layer>("portable", runs_everywhere);
