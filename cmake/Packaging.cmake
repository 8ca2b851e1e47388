# A Debian package of what the install rules lay out: `cpack -G DEB` in the build directory.
option(CFGFILTER_PACKAGING "Generate the CPack configuration of cfgfilter" ON)

# Debian's name for the architecture of a processor, or nothing when none is known.
function(cfgfilter_debian_architecture processor result)
  set(architecture "")
  if(processor MATCHES "^(x86_64|amd64|AMD64)$")
    set(architecture amd64)
  elseif(processor MATCHES "^i[3-6]86$")
    set(architecture i386)
  elseif(processor MATCHES "^(aarch64|arm64)$")
    set(architecture arm64)
  elseif(processor MATCHES "^armv7")
    set(architecture armhf)
  elseif(processor MATCHES "^(ppc64le|powerpc64le)$")
    set(architecture ppc64el)
  elseif(processor MATCHES "^(s390x|riscv64|mips64el)$")
    set(architecture ${processor})
  endif()
  set(${result} ${architecture} PARENT_SCOPE)
endfunction()

# The package of a build whose compiler targets another processor than the machine's: CPack
# would ask dpkg, which names the machine's, whether or not CMake calls the build a cross build
# (a cross compiler named by CC and CXX, or -m32, is not one to CMake).
function(cfgfilter_package_for_target)
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    cfgfilter_debian_architecture(${CFGFILTER_TARGET_PROCESSOR} architecture)
    if(NOT architecture)
      message(FATAL_ERROR "cfgfilter: no Debian architecture known for the processor "
                          "'${CFGFILTER_TARGET_PROCESSOR}'; set CPACK_DEBIAN_PACKAGE_ARCHITECTURE")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${architecture} PARENT_SCOPE)
  endif()
  # The target's C library is where its compiler, with the flags of the build, finds it, not
  # where the machine's is.
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -print-file-name=libc.so.6
                  OUTPUT_VARIABLE target_libc OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(target_libraries ${target_libc} DIRECTORY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${target_libraries} PARENT_SCOPE)
endfunction()

if(CFGFILTER_PACKAGING AND CFGFILTER_INSTALL)
  set(CPACK_PACKAGE_NAME cfgfilter)
  set(CPACK_PACKAGE_VENDOR "the cfgfilter developers")
  set(CPACK_PACKAGE_CONTACT "cfgfilter developers <cfgfilter@example.org>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "filter that strips, screens and normalises configuration text")
  set(CPACK_PACKAGE_DESCRIPTION
      "cfgfilter reads line-oriented configuration files, or standard input,
strips their comments, screens out the directives that must not pass,
turns blank- and comma-separated lists into tight comma lists, and
writes lines, or records of a name and a list in braces, for a
consumer downstream. It is meant for build scripts and pipelines: every
diagnostic and exit status is exact, and no input is lost silently.")
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The dependencies come from the libraries the binary links, by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  cfgfilter_debian_architecture(${CFGFILTER_TARGET_PROCESSOR} target_architecture)
  cfgfilter_debian_architecture(${CMAKE_HOST_SYSTEM_PROCESSOR} machine_architecture)
  if(CMAKE_CROSSCOMPILING OR NOT target_architecture STREQUAL machine_architecture)
    cfgfilter_package_for_target()
  endif()
  include(CPack)
endif()
