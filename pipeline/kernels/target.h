// A region of a kernel's file compiled for the processor features the kernel needs, whichever the
// compiler. Only what the region defines takes the features: headers included before it keep
// the build's own, so that no inline function that another file may use is compiled for a
// processor that the run may not have.
#pragma once

#define CFGFILTER_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define CFGFILTER_TARGET_REGION(features)                                                          \
    CFGFILTER_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define CFGFILTER_END_TARGET_REGION CFGFILTER_PRAGMA(clang attribute pop)
#else
#define CFGFILTER_TARGET_REGION(features)                                                          \
    CFGFILTER_PRAGMA(GCC push_options) CFGFILTER_PRAGMA(GCC target(features))
#define CFGFILTER_END_TARGET_REGION CFGFILTER_PRAGMA(GCC pop_options)
#endif
