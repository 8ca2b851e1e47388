# How the program is linked. By default, as the system links its programs: against the shared C
# library, so that the C library's fixes reach the program with the system's updates. Whatever
# it takes from the C++ runtime and the compiler's support library is linked in, so that no run
# loads and maps the whole shared C++ library and the package depends on the C library alone.
#
# CFGFILTER_STATIC=ON makes a self-contained program instead, a static position-independent
# executable (address randomisation is kept), which maps only the parts of the C library it
# calls. The sanitizer runtimes need the shared C library, so a build with sanitizers, whether
# from the options of this project or from the user's own flags, links dynamically.
option(CFGFILTER_STATIC "Link the program statically, as a static PIE" OFF)

# Sanitizer flags that a user passes in the compiler or linker flags of the build.
function(cfgfilter_user_sanitizer_flags result)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  set(flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  if(build_type)
    string(APPEND flags " ${CMAKE_C_FLAGS_${build_type}} ${CMAKE_CXX_FLAGS_${build_type}}"
           " ${CMAKE_EXE_LINKER_FLAGS_${build_type}}")
  endif()
  string(REGEX MATCHALL "-fsanitize=[^ ]+" found "${flags}")
  list(FILTER found EXCLUDE REGEX "^-fsanitize=fuzzer-no-link$")
  set(${result} "${found}" PARENT_SCOPE)
endfunction()

set(CFGFILTER_LINK_STATIC ${CFGFILTER_STATIC})
if(CFGFILTER_STATIC)
  cfgfilter_user_sanitizer_flags(cfgfilter_sanitizer_flags)
  if(CFGFILTER_SANITIZER_FLAGS OR CFGFILTER_FUZZ OR cfgfilter_sanitizer_flags)
    message(STATUS "cfgfilter: linked dynamically, not statically, as the sanitizers "
                   "(${cfgfilter_sanitizer_flags}) need the shared C library")
    set(CFGFILTER_LINK_STATIC OFF)
  endif()
endif()

# Tries the static PIE link on an empty program; when it fails, the configure step stops with
# what the linker said, so that the missing piece is named.
function(cfgfilter_check_static_pie)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/cfgfilter_static_pie.cpp)
  file(WRITE ${source} "int main() { return 0; }\n")
  try_compile(linked ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/cfgfilter_static_pie
              SOURCES ${source} LINK_OPTIONS -static-pie OUTPUT_VARIABLE output)
  if(NOT linked)
    string(REGEX MATCHALL "[^\n]*(error|cannot find|undefined reference)[^\n]*" errors "${output}")
    list(JOIN errors "\n  " errors)
    message(FATAL_ERROR "cfgfilter: ${CMAKE_CXX_COMPILER} cannot link a static PIE "
                        "(CFGFILTER_STATIC=ON); the link said:\n  ${errors}\n"
                        "Configure with -DCFGFILTER_STATIC=OFF to link against the shared C "
                        "library.")
  endif()
endfunction()

if(CFGFILTER_LINK_STATIC)
  cfgfilter_check_static_pie()
endif()

# Links a build of the program against the shared C library.
function(cfgfilter_link_shared target)
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

set_target_properties(cfgfilter_core cfgfilter_main PROPERTIES POSITION_INDEPENDENT_CODE ON)
if(CFGFILTER_LINK_STATIC)
  # Static already takes the C++ runtime in; -static-libstdc++ beside -static-pie would make the
  # compiler driver link a broken program.
  target_link_options(cfgfilter PRIVATE -static-pie)
else()
  cfgfilter_link_shared(cfgfilter)
endif()
