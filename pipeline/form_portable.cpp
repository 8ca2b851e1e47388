// The passes in the portable form, which every build has.
#include "pipeline/form.h"
#include "transforms/text_format.h"
#include "transforms/transforms.h"

#include "pipeline/forms/portable.h"
#include "pipeline/passes.h"

extern const form_passes portable_form;
const form_passes portable_form = passes_of<portable_layer>("portable");
