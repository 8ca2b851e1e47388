// The passes in the AVX2 form, for x86-64 processors that have AVX2 and POPCNT.
// Compiled by every build; empty unless the compiler targets x86-64.
#if defined(__x86_64__)

#include "pipeline/form.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include <array>
#include <cstring>
#include <immintrin.h>

#include "pipeline/forms/target.h"

CFGFILTER_TARGET_REGION("avx2,popcnt")
#include "pipeline/forms/avx2.h"
#include "pipeline/passes.h"

extern const form_passes avx2_form;
const form_passes avx2_form = passes_of<avx2_layer>("avx2");
CFGFILTER_END_TARGET_REGION

#endif
