#include "transforms/normalize_list_paths.h"
#include "transforms/transforms.h"

size_t normalize_list(char *line, size_t length)
{
#if defined(CFGFILTER_HAVE_SSE2)
    return normalize_list_sse2(line, length);
#else
    return normalize_list_portable(line, length);
#endif
}
