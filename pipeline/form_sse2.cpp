// The passes in the SSE2 form, which every x86-64 processor runs.
// Compiled by every build; empty unless the compiler targets x86-64.
#if defined(__x86_64__)

#include "pipeline/form.h"
#include "pipeline/record.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include "pipeline/forms/sse2.h"
#include "pipeline/passes.h"

extern const form_passes sse2_form;
const form_passes sse2_form = passes_of<sse2_layer>("sse2");

#endif
