# Tests of what comes with the program: the manual page, the README's examples, the staged
# install with its shell completions, the Debian package, and the benchmark's one-liners. They
# are shell scripts run against the built program and the source tree.
#
# Each names the tools it needs beyond bash and coreutils, with the Debian package of each. On a
# machine without one the test is skipped and says what to install; with
# CFGFILTER_REQUIRE_TOOLS=ON, as in CI, a missing tool fails the test instead.
set(tool_tests_dir ${CMAKE_CURRENT_SOURCE_DIR})

# cfgfilter_tool_test(NAME name TOOLS tool:package ... COMMAND command ...)
function(cfgfilter_tool_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" NAME "TOOLS;COMMAND")
  set(mode optional)
  if(CFGFILTER_REQUIRE_TOOLS)
    set(mode required)
  endif()
  foreach(tool IN LISTS arg_TOOLS)
    string(REGEX MATCH "^[^:]+" program ${tool})
    string(REGEX MATCH "[^:]+$" package ${tool})
    unset(tool_path) # find_program does not look again for a variable that is set
    find_program(tool_path ${program} NO_CACHE)
    if(NOT tool_path)
      cfgfilter_not_installed(missing ${program} ${package})
      message(STATUS "cfgfilter: ${missing}: the test ${arg_NAME} will be skipped")
    endif()
  endforeach()
  add_test(NAME ${arg_NAME}
           COMMAND bash ${tool_tests_dir}/needs_tools.sh ${mode} ${arg_TOOLS} -- ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

cfgfilter_tool_test(NAME doc.manual_lint TOOLS mandoc:mandoc
  COMMAND bash -c [=[lint=$(mandoc -Tlint -Wwarning "$1" 2>&1); status=$?; printf '%s' "$lint"; [[ $status -eq 0 && -z $lint ]]]=]
          manual_lint ${PROJECT_SOURCE_DIR}/doc/cfgfilter.1)
cfgfilter_tool_test(NAME doc.manual_examples TOOLS mandoc:mandoc col:bsdextrautils
  COMMAND bash ${tool_tests_dir}/manual_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:cfgfilter>)
add_test(NAME doc.readme_examples
         COMMAND bash ${tool_tests_dir}/readme_examples_test.sh ${PROJECT_SOURCE_DIR}
                 $<TARGET_FILE_DIR:cfgfilter>)

# The rules of the text as the program has them, which the documents and the benchmark's peers
# are held to.
add_executable(print_text_format ${tool_tests_dir}/print_text_format.cpp)
target_include_directories(print_text_format PRIVATE ${PROJECT_SOURCE_DIR})
add_test(NAME doc.text_format
         COMMAND bash ${tool_tests_dir}/doc_text_format_test.sh ${PROJECT_SOURCE_DIR}
                 $<TARGET_FILE:print_text_format>)
set_tests_properties(doc.manual_lint doc.manual_examples doc.readme_examples doc.text_format
                     PROPERTIES LABELS doc)
cfgfilter_tool_test(NAME bench.peers TOOLS sed:sed mawk:mawk
  COMMAND bash ${tool_tests_dir}/bench_peers_test.sh ${PROJECT_SOURCE_DIR}
          $<TARGET_FILE:cfgfilter> $<TARGET_FILE:print_text_format>)
set_tests_properties(bench.peers PROPERTIES LABELS bench)

if(CFGFILTER_LINK_STATIC)
  set(cfgfilter_linkage static)
else()
  set(cfgfilter_linkage shared)
endif()

# The tests that install the build tree (install.staged, the uninstall tests and the package tests)
# take it one at a time, by the lock build_tree: cmake --install writes the record of its last
# install into it, which the install and uninstall tests keep as they found it, and cpack first
# runs a build in it.
if(CFGFILTER_INSTALL)
  cfgfilter_tool_test(NAME install.staged TOOLS man:man-db col:bsdextrautils gzip:gzip
    COMMAND bash ${tool_tests_dir}/install_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
            ${cfgfilter_linkage} ${cfgfilter_install_record})
  # The zsh check types into an interactive zsh.
  cfgfilter_tool_test(NAME install.zsh_completion TOOLS zsh:zsh
    COMMAND zsh -f ${tool_tests_dir}/zsh_completion_test.zsh ${PROJECT_SOURCE_DIR}/completions)
  set_tests_properties(install.staged install.zsh_completion PROPERTIES LABELS install TIMEOUT 60)
  set_tests_properties(install.staged PROPERTIES RESOURCE_LOCK build_tree)
  # The staged uninstall builds a package between the install and the uninstall.
  set(uninstall_cases prefix)
  if(CFGFILTER_PACKAGING)
    list(APPEND uninstall_cases staged)
  endif()
  foreach(uninstall_case IN LISTS uninstall_cases)
    add_test(NAME install.uninstall_${uninstall_case}
             COMMAND bash ${tool_tests_dir}/uninstall_test.sh ${uninstall_case} ${PROJECT_BINARY_DIR}
                     ${cfgfilter_linkage} ${cfgfilter_install_record})
    set_tests_properties(install.uninstall_${uninstall_case} PROPERTIES LABELS install TIMEOUT 60
                         RESOURCE_LOCK build_tree)
  endforeach()
endif()

if(CFGFILTER_PACKAGING AND CFGFILTER_INSTALL)
  set(package_tools dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev readelf:binutils)
  cfgfilter_tool_test(NAME package.deb TOOLS ${package_tools}
    COMMAND bash ${tool_tests_dir}/package_test.sh ${PROJECT_BINARY_DIR} ${cfgfilter_linkage})
  cfgfilter_tool_test(NAME package.lintian TOOLS ${package_tools} lintian:lintian
    COMMAND bash ${tool_tests_dir}/lintian_test.sh ${PROJECT_BINARY_DIR})
  set_tests_properties(package.deb package.lintian PROPERTIES LABELS package TIMEOUT 180
                       RESOURCE_LOCK build_tree)
endif()
