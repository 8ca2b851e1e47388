# The processor forms of the passes over the read buffer (pipeline/form_*.cpp): the portable
# form everywhere, SSE2 and AVX2 on x86-64, NEON on 64-bit ARM. By default the run takes the best
# form its processor has; CFGFILTER_FORM forces one, so that each can be run end to end.
set(CFGFILTER_FORM auto CACHE STRING "Processor form of the passes: auto, portable, sse2, avx2 or neon")

# Every form's file is compiled, and each decides from the compiler's predefined macros whether
# its processor is the target, as the list of forms in pipeline/form.cpp does: the build never
# depends on the list below, which only says what may be forced.
foreach(form IN ITEMS portable sse2 avx2 neon)
  target_sources(cfgfilter_core PRIVATE pipeline/form_${form}.cpp)
endforeach()

set(cfgfilter_forms portable)
if(CFGFILTER_TARGET_PROCESSOR STREQUAL "x86_64")
  list(APPEND cfgfilter_forms sse2 avx2)
elseif(CFGFILTER_TARGET_PROCESSOR STREQUAL "aarch64")
  list(APPEND cfgfilter_forms neon)
endif()

if(NOT CFGFILTER_FORM STREQUAL "auto")
  if(NOT CFGFILTER_FORM IN_LIST cfgfilter_forms)
    message(FATAL_ERROR "cfgfilter: no form '${CFGFILTER_FORM}' for ${CFGFILTER_TARGET_PROCESSOR}; "
                        "this processor has: auto ${cfgfilter_forms}")
  endif()
  set_property(SOURCE pipeline/form.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS CFGFILTER_FORCED_FORM="${CFGFILTER_FORM}")
endif()
message(STATUS "cfgfilter: forms ${cfgfilter_forms}, run in: ${CFGFILTER_FORM}")
