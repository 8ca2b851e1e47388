#include "pipeline/kernel.h"
#include "pipeline/kernel_for_tests.h"

// Every kernel of the processor the compiler targets, the best first: NAME stands for the
// kernel NAME_kernel of pipeline/kernels/NAME.cpp, which compiles to nothing where its
// processor is not the target. A new kernel is its file and its place in this list.
#if defined(__x86_64__)
#define CFGFILTER_KERNELS(KERNEL) KERNEL(avx2) KERNEL(sse2) KERNEL(portable)
#elif defined(__aarch64__)
#define CFGFILTER_KERNELS(KERNEL) KERNEL(neon) KERNEL(portable)
#else
#define CFGFILTER_KERNELS(KERNEL) KERNEL(portable)
#endif

#define CFGFILTER_DECLARE_KERNEL(name) extern const kernel name##_kernel;
CFGFILTER_KERNELS(CFGFILTER_DECLARE_KERNEL)

#define CFGFILTER_KERNEL_ENTRY(name) &name##_kernel,
const kernel *const compiled_kernels[] = {CFGFILTER_KERNELS(CFGFILTER_KERNEL_ENTRY) nullptr};

const kernel *kernel_named(std::string_view name)
{
    for (const kernel *const *each = compiled_kernels; *each != nullptr; each++) {
        if (name == (*each)->name) {
            return *each;
        }
    }
    return nullptr;
}

namespace {

#if defined(CFGFILTER_FORCED_KERNEL)
#define CFGFILTER_KERNEL_NAME(name) #name,
constexpr std::string_view KERNEL_NAMES[] = {CFGFILTER_KERNELS(CFGFILTER_KERNEL_NAME)};

constexpr bool compiled(std::string_view name)
{
    for (const std::string_view each : KERNEL_NAMES) {
        if (each == name) {
            return true;
        }
    }
    return false;
}

static_assert(compiled(CFGFILTER_FORCED_KERNEL),
              "CFGFILTER_KERNEL names no kernel of the processor the compiler targets: "
              "see the list of kernels in pipeline/kernel.cpp");
#endif

// No local static, whose guarded initialisation would bring in the C++ runtime library.
const kernel *chosen = nullptr;

const kernel &choose_kernel()
{
#if defined(CFGFILTER_FORCED_KERNEL)
    return *kernel_named(CFGFILTER_FORCED_KERNEL);
#else
    const kernel *const *each = compiled_kernels;
    while (each[1] != nullptr && !(*each)->runs_here()) {
        each++;
    }
    return **each; // the last runs everywhere
#endif
}

} // namespace

const kernel &active_kernel()
{
    if (chosen == nullptr) {
        chosen = &choose_kernel();
    }
    return *chosen;
}

void use_kernel(const kernel &passes)
{
    chosen = &passes;
}
