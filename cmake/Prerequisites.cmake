# The program needs the compiler, CMake and a build tool alone. What needs more (GoogleTest for
# the unit and end-to-end tests, Google Benchmark for the microbenchmarks, the tools of the
# shell tests) is built or run where it is found, and what a missing one leaves out is said;
# CI, which installs them all, makes a missing one an error instead.
option(CFGFILTER_REQUIRE_TOOLS
       "Fail, rather than skip, what a missing tool or library would leave out" OFF)

# cfgfilter_not_installed(VARIABLE WHAT PACKAGE) sets VARIABLE to the one sentence that says WHAT
# is missing and which Debian package brings it, as every such message of the configure step says
# it; tests/needs_tools.sh says it in the same words at test time, where CMake is not there.
function(cfgfilter_not_installed variable what package)
  set(${variable} "${what} is not installed (apt-get install ${package})" PARENT_SCOPE)
endfunction()

# cfgfilter_missing(WHAT PACKAGE LEFT_OUT) says in one status line that WHAT is not installed,
# the Debian package that brings it and what is left out for want of it, and leaves that line,
# without the program's name, in cfgfilter_missing_report; with CFGFILTER_REQUIRE_TOOLS the
# configure step fails instead.
function(cfgfilter_missing what package left_out)
  cfgfilter_not_installed(missing ${what} ${package})
  if(CFGFILTER_REQUIRE_TOOLS)
    message(FATAL_ERROR "cfgfilter: ${missing}, and the tools are required")
  endif()
  message(STATUS "cfgfilter: ${missing}: ${left_out}")
  set(cfgfilter_missing_report "${missing}: ${left_out}" PARENT_SCOPE)
endfunction()
