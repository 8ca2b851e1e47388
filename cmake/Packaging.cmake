# A Debian package of what the install rules lay out: `cpack -G DEB` in the build directory.
option(CFGFILTER_PACKAGING "Generate the CPack configuration of cfgfilter" ON)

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
writes lines or brace-delimited records such as 'name {a,b}' for a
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
  include(CPack)
endif()
