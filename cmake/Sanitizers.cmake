# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer. Undefined behaviour
# halts the program at its first instance, as a memory error does, so that no test can pass
# over one that was only printed.
option(CFGFILTER_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(CFGFILTER_SANITIZE)
  set(CFGFILTER_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${CFGFILTER_SANITIZER_FLAGS})
  add_link_options(${CFGFILTER_SANITIZER_FLAGS})
endif()
