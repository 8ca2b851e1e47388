# A Debian package of what the install rules lay out: `cpack -G DEB` in the build directory.
option(CFGFILTER_PACKAGING "Generate the CPack configuration of cfgfilter" ON)

# Debian's name for the architecture that a cross build targets, from the processor of the
# target system; a native build asks dpkg, as CPack does by itself.
function(cfgfilter_debian_architecture result)
  set(processor ${CMAKE_SYSTEM_PROCESSOR})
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
  else()
    message(FATAL_ERROR "cfgfilter: no Debian architecture known for the processor "
                        "'${processor}'; set CPACK_DEBIAN_PACKAGE_ARCHITECTURE")
  endif()
  set(${result} ${architecture} PARENT_SCOPE)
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
  if(CMAKE_CROSSCOMPILING)
    if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
      cfgfilter_debian_architecture(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    endif()
    # The target's C library is where its compiler finds it, not where the build machine's is.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.so.6
                    OUTPUT_VARIABLE target_libc OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(target_libraries ${target_libc} DIRECTORY)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${target_libraries})
  endif()
  include(CPack)
endif()
