# libFuzzer targets under fuzz/. The library and the targets are built with coverage
# instrumentation and with AddressSanitizer and UndefinedBehaviorSanitizer, so that a memory
# error or undefined behaviour found by the fuzzer is reported at once, like a failed property.
option(CFGFILTER_FUZZ "Build the libFuzzer targets under fuzz/ (clang only)" OFF)

if(CFGFILTER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "CFGFILTER_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
