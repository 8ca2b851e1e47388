# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer. Undefined behaviour
# halts the program at its first instance, as a memory error does, so that no test can pass
# over one that was only printed.
option(CFGFILTER_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# Or with ThreadSanitizer, which cannot be built with AddressSanitizer: it watches the program's
# threads (the writer thread of the output) for data races, and a race it finds fails the run.
option(CFGFILTER_SANITIZE_THREAD "Build everything with ThreadSanitizer" OFF)

if(CFGFILTER_SANITIZE AND CFGFILTER_SANITIZE_THREAD)
  message(FATAL_ERROR "cfgfilter: CFGFILTER_SANITIZE and CFGFILTER_SANITIZE_THREAD exclude each "
                      "other: ThreadSanitizer cannot be built with AddressSanitizer")
endif()
if(CFGFILTER_SANITIZE)
  set(CFGFILTER_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(CFGFILTER_SANITIZE_THREAD)
  set(CFGFILTER_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(CFGFILTER_SANITIZER_FLAGS)
  add_compile_options(${CFGFILTER_SANITIZER_FLAGS})
  add_link_options(${CFGFILTER_SANITIZER_FLAGS})
endif()
