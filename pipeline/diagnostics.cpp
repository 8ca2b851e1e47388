#include "pipeline/diagnostics.h"

#include <cstdarg>
#include <cstdio>

const char *program_name = "cfgfilter";
int exit_status = 0;

void report_error(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above initialises it
    (void)vfprintf(stderr, format, arguments);
    va_end(arguments);
    exit_status = 1;
}
