#include "pipeline/form.h"

// The forms follow the processor the compiler targets, as their files do (pipeline/form_*.cpp).

extern const form_passes portable_form;
#if defined(__x86_64__)
extern const form_passes sse2_form;
extern const form_passes avx2_form;
#endif
#if defined(__aarch64__)
extern const form_passes neon_form;
#endif

// The best first.
const form_passes *const compiled_forms[] = {
#if defined(__x86_64__)
    &avx2_form,     &sse2_form,
#endif
#if defined(__aarch64__)
    &neon_form,
#endif
    &portable_form, nullptr,
};

bool form_runs_here(const form_passes &form)
{
#if defined(__x86_64__)
    if (&form == &avx2_form) {
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    }
#endif
    (void)form;
    return true;
}

const form_passes *form_named(std::string_view name)
{
    for (const form_passes *const *form = compiled_forms; *form != nullptr; form++) {
        if (name == (*form)->name) {
            return *form;
        }
    }
    return nullptr;
}

namespace {

// No local static, whose guarded initialisation would bring in the C++ runtime library.
const form_passes *chosen = nullptr;

const form_passes &choose_form()
{
#if defined(CFGFILTER_FORCED_FORM)
    return *form_named(CFGFILTER_FORCED_FORM); // the build checks that it is compiled
#else
    for (const form_passes *const *form = compiled_forms; *form != nullptr; form++) {
        if (form_runs_here(**form)) {
            return **form;
        }
    }
    return portable_form; // never reached: it is in the list, and runs everywhere
#endif
}

} // namespace

const form_passes &active_form()
{
    if (chosen == nullptr) {
        chosen = &choose_form();
    }
    return *chosen;
}

void use_form(const form_passes &form)
{
    chosen = &form;
}
