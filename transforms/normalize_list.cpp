#include "transforms/normalize_list_paths.h"
#include "transforms/record_batch.h"
#include "transforms/transforms.h"

#include <cstring>

size_t normalize_through_copy(char *line, size_t length,
                              size_t (*normalize_into)(const char *, size_t, char *))
{
    if (length > MAX_VECTOR_LINE) {
        return normalize_list_portable(line, length);
    }
    char input[MAX_VECTOR_LINE + NORMALIZE_ROOM];
    char result[MAX_VECTOR_LINE + NORMALIZE_ROOM];
    memcpy(input, line, length);
    memset(input + length, 0, NORMALIZE_ROOM);
    const size_t result_length = normalize_into(input, length, result);
    memcpy(line, result, result_length);
    return result_length;
}

size_t normalize_list(char *line, size_t length)
{
#if defined(CFGFILTER_HAVE_AVX2_FORM)
    if (have_avx2_normalize()) {
        return normalize_list_avx2(line, length);
    }
#endif
#if defined(CFGFILTER_HAVE_SSE2)
    return normalize_list_sse2(line, length);
#else
    return normalize_list_portable(line, length);
#endif
}

size_t normalize_list_into(const char *line, size_t length, char *out)
{
#if defined(CFGFILTER_HAVE_AVX2_FORM)
    if (have_avx2_normalize()) {
        return normalize_list_avx2_into(line, length, out);
    }
#endif
#if defined(CFGFILTER_HAVE_SSE2)
    return normalize_list_sse2_into(line, length, out);
#else
    memcpy(out, line, length);
    return normalize_list_portable(out, length);
#endif
}

record_value record_value_portable_into(const char *line, size_t available, size_t longest,
                                        char *out)
{
    const size_t window = available < longest ? available : longest;
    const char *newline = static_cast<const char *>(memchr(line, '\n', window));
    if (newline == nullptr) {
        return {0, 0};
    }
    const auto length = static_cast<size_t>(newline - line) + 1;
    memcpy(out, line, length);
    return {length, normalize_list_portable(out, strip_comment(out, length))};
}

record_batch write_records_portable(const char *bytes, size_t available, size_t longest,
                                    const record_format &format, char *out, size_t room)
{
    record_batch batch = {0, 0, 0, false};
    const size_t most = record_room(format, longest);
    while (room - batch.written >= most) {
        char *value_at = put_head(next_record(batch, out), format);
        const record_value value = record_value_portable_into(
            bytes + batch.taken, available - batch.taken, longest, value_at);
        if (!take_record(batch, bytes, value, format, out)) {
            break;
        }
    }
    return batch;
}

record_batch write_records(const char *bytes, size_t available, size_t longest,
                           const record_format &format, char *out, size_t room)
{
#if defined(CFGFILTER_HAVE_AVX2_FORM)
    if (have_avx2_normalize()) {
        return write_records_avx2(bytes, available, longest, format, out, room);
    }
#endif
    return write_records_portable(bytes, available, longest, format, out, room);
}
