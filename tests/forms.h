// The processor forms that the tests hold to the line transforms: every form compiled into the
// build that this processor runs.
#pragma once

#include "pipeline/form.h"

#include <vector>

inline std::vector<const form_passes *> forms_here()
{
    std::vector<const form_passes *> forms;
    for (const form_passes *const *form = compiled_forms; *form != nullptr; form++) {
        if (form_runs_here(**form)) {
            forms.push_back(*form);
        }
    }
    return forms;
}
