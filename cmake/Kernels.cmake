# The processor kernels of the passes over the read buffer, one file each under
# pipeline/kernels/. Every file is compiled; each decides from the compiler's predefined macros
# whether its processor is the target, and compiles to nothing where it is not, so that the list
# of kernels is kept in pipeline/kernel.cpp alone. By default the run takes the best kernel its
# processor has; CFGFILTER_KERNEL forces one, so that each can be run end to end
# (build/tests/list_kernels says which there are).
file(GLOB cfgfilter_kernel_sources CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/pipeline/kernels/*.cpp)
target_sources(cfgfilter_core PRIVATE ${cfgfilter_kernel_sources})

set(cfgfilter_kernel_help "Processor kernel of the passes: auto, or the name of one")
# CFGFILTER_FORM is the name this option had before; a value given to it is taken, this release.
if(DEFINED CFGFILTER_FORM)
  if(NOT DEFINED CFGFILTER_KERNEL OR CFGFILTER_KERNEL STREQUAL "auto")
    message(DEPRECATION "cfgfilter: CFGFILTER_FORM is deprecated: use "
                        "-DCFGFILTER_KERNEL=${CFGFILTER_FORM} instead")
    set(CFGFILTER_KERNEL "${CFGFILTER_FORM}" CACHE STRING "${cfgfilter_kernel_help}" FORCE)
  else()
    message(DEPRECATION "cfgfilter: CFGFILTER_FORM is deprecated, and ignored as "
                        "CFGFILTER_KERNEL is set (to ${CFGFILTER_KERNEL})")
  endif()
  unset(CFGFILTER_FORM CACHE)
endif()
set(CFGFILTER_KERNEL auto CACHE STRING "${cfgfilter_kernel_help}")

if(NOT CFGFILTER_KERNEL STREQUAL "auto")
  # pipeline/kernel.cpp stops the build when the target has no kernel of that name.
  set_property(SOURCE pipeline/kernel.cpp APPEND PROPERTY
               COMPILE_DEFINITIONS CFGFILTER_FORCED_KERNEL="${CFGFILTER_KERNEL}")
endif()
message(STATUS "cfgfilter: kernel: ${CFGFILTER_KERNEL}")
