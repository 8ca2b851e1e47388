#include "transforms/normalize_list_paths.h"
#include "transforms/transforms.h"

#include <cstring>

size_t normalize_list(char *line, size_t length)
{
#if defined(CFGFILTER_HAVE_SSE2)
    return normalize_list_sse2(line, length);
#else
    return normalize_list_portable(line, length);
#endif
}

size_t normalize_list_into(const char *line, size_t length, char *out)
{
#if defined(CFGFILTER_HAVE_SSE2)
    return normalize_list_sse2_into(line, length, out);
#else
    memcpy(out, line, length);
    return normalize_list_portable(out, length);
#endif
}
