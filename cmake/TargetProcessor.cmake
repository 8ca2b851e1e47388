# The processor that the compiler builds for, as CFGFILTER_TARGET_PROCESSOR (x86_64, i686,
# aarch64, ...). CMAKE_SYSTEM_PROCESSOR names it only under a toolchain file: a cross compiler
# named by CC and CXX alone, or -m32 in the flags, leaves it naming the machine that builds.
# The compiler's own predefined macros, seen with the flags of the build, tell the truth.
include(CheckCXXSourceCompiles)

# Each entry: a processor, then the condition on the predefined macros that means it. The first
# whose condition holds is the target.
set(cfgfilter_processor_macros
    "x86_64" "defined(__x86_64__)"
    "i686" "defined(__i386__)"
    "aarch64" "defined(__aarch64__)"
    "armv7l" "defined(__arm__)"
    "s390x" "defined(__s390x__)"
    "ppc64le" "defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)"
    "riscv64" "defined(__riscv) && __riscv_xlen == 64"
    "mips64el" "defined(__mips64) && defined(__MIPSEL__)")

function(cfgfilter_detect_target_processor result)
  # Compiling is enough, and works before the target's libraries are at hand.
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  set(CMAKE_REQUIRED_QUIET ON)
  set(entries ${cfgfilter_processor_macros})
  while(entries)
    list(POP_FRONT entries processor condition)
    check_cxx_source_compiles("#if !(${condition})\n#error\n#endif\nint main() { return 0; }"
                              cfgfilter_compiler_targets_${processor})
    if(cfgfilter_compiler_targets_${processor})
      set(${result} ${processor} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  # A processor not in the list has only the portable kernel; its name is the best guess there is.
  set(${result} ${CMAKE_SYSTEM_PROCESSOR} PARENT_SCOPE)
endfunction()

cfgfilter_detect_target_processor(CFGFILTER_TARGET_PROCESSOR)
if(NOT CFGFILTER_TARGET_PROCESSOR STREQUAL CMAKE_SYSTEM_PROCESSOR)
  message(STATUS "cfgfilter: the compiler targets ${CFGFILTER_TARGET_PROCESSOR}, "
                 "not ${CMAKE_SYSTEM_PROCESSOR}")
endif()
