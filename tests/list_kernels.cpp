// Prints each kernel compiled into the build, the best first, and whether this processor runs
// it, one a line: "NAME yes" or "NAME no". CI asks it which kernels to force, one build each.
#include "pipeline/kernel.h"

#include <cstdio>

int main()
{
    for (const kernel *const *each = compiled_kernels; *each != nullptr; each++) {
        (void)printf("%s %s\n", (*each)->name, (*each)->runs_here() ? "yes" : "no");
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
