# How the program is linked. By default it is a static position-independent executable: a run
# then maps only the parts of the C library that the program calls, where the shared C library
# and the dynamic loader would keep several hundred KiB of their pages resident in every run,
# however short. Address randomisation is kept. The sanitizer runtimes need the shared C
# library, so the sanitized and fuzzing builds link dynamically.
option(CFGFILTER_STATIC "Link the program statically, as a static PIE" ON)

set(CFGFILTER_LINK_STATIC ${CFGFILTER_STATIC})
if(CFGFILTER_STATIC AND (CFGFILTER_SANITIZE OR CFGFILTER_FUZZ))
  message(STATUS "cfgfilter: linked dynamically, as the sanitizers need the shared C library")
  set(CFGFILTER_LINK_STATIC OFF)
endif()

if(CFGFILTER_LINK_STATIC)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  check_cxx_source_compiles("int main() { return 0; }" CFGFILTER_HAVE_STATIC_PIE)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT CFGFILTER_HAVE_STATIC_PIE)
    message(FATAL_ERROR "cfgfilter: cannot link a static PIE (is the static C library, libc6-dev, "
                        "installed?); configure with -DCFGFILTER_STATIC=OFF to link dynamically")
  endif()
endif()

# Links a build of the program against the shared C library. Whatever it takes from the C++
# runtime is still linked in, so that no run loads and maps the whole shared C++ library.
function(cfgfilter_link_shared target)
  target_link_options(${target} PRIVATE -static-libstdc++)
endfunction()

set_target_properties(cfgfilter_core cfgfilter_main PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(CFGFILTER_LINK_STATIC)
  # Static already takes the C++ runtime in; -static-libstdc++ beside -static-pie would make the
  # compiler driver link a broken program.
  target_link_options(cfgfilter PRIVATE -static-pie)
else()
  cfgfilter_link_shared(cfgfilter)
endif()
