# The processor forms of the passes over the read buffer (pipeline/form_*.cpp): the portable
# form everywhere, SSE2 and AVX2 on x86-64, NEON on 64-bit ARM. By default the run takes the best
# form its processor has; CFGFILTER_FORM forces one, so that each can be run end to end.
set(CFGFILTER_FORM auto CACHE STRING "Processor form of the passes: auto, portable, sse2, avx2 or neon")

set(cfgfilter_forms portable)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND cfgfilter_forms sse2 avx2)
  target_compile_definitions(cfgfilter_core PRIVATE CFGFILTER_HAVE_X86_FORMS)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  list(APPEND cfgfilter_forms neon)
  target_compile_definitions(cfgfilter_core PRIVATE CFGFILTER_HAVE_NEON_FORM)
endif()
foreach(form IN LISTS cfgfilter_forms)
  target_sources(cfgfilter_core PRIVATE pipeline/form_${form}.cpp)
endforeach()

if(NOT CFGFILTER_FORM STREQUAL "auto")
  if(NOT CFGFILTER_FORM IN_LIST cfgfilter_forms)
    message(FATAL_ERROR "cfgfilter: no form '${CFGFILTER_FORM}' for ${CMAKE_SYSTEM_PROCESSOR}; "
                        "this processor has: auto ${cfgfilter_forms}")
  endif()
  set_property(SOURCE pipeline/form.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS CFGFILTER_FORCED_FORM="${CFGFILTER_FORM}")
endif()
message(STATUS "cfgfilter: forms ${cfgfilter_forms}, run in: ${CFGFILTER_FORM}")
