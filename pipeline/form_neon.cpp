// The passes in the NEON form, which every 64-bit ARM processor runs.
// Compiled by every build; empty unless the compiler targets 64-bit ARM.
#if defined(__aarch64__)

#include "pipeline/form.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include <arm_neon.h>
#include <array>
#include <cstring>

#include "pipeline/forms/neon.h"
#include "pipeline/passes.h"

extern const form_passes neon_form;
const form_passes neon_form = passes_of<neon_layer>("neon");

#endif
