# Tests of what comes with the program: the manual page, the README's examples, the staged
# install with its shell completions, and the Debian package. They are shell scripts run
# against the built program and the source tree.
set(tool_tests_dir ${CMAKE_CURRENT_SOURCE_DIR})

add_test(NAME doc.manual_lint COMMAND mandoc -Tlint -Wwarning ${PROJECT_SOURCE_DIR}/doc/cfgfilter.1)
set_tests_properties(doc.manual_lint PROPERTIES FAIL_REGULAR_EXPRESSION "." LABELS doc)

add_test(NAME doc.manual_examples
         COMMAND bash ${tool_tests_dir}/manual_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:cfgfilter>)
add_test(NAME doc.readme_examples
         COMMAND bash ${tool_tests_dir}/readme_examples_test.sh ${PROJECT_SOURCE_DIR}
                 $<TARGET_FILE_DIR:cfgfilter>)
set_tests_properties(doc.manual_examples doc.readme_examples PROPERTIES LABELS doc)

if(CFGFILTER_INSTALL)
  add_test(NAME install.staged
           COMMAND bash ${tool_tests_dir}/install_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  # The zsh check types into an interactive zsh; without zsh on the machine it is skipped.
  add_test(NAME install.zsh_completion
           COMMAND sh -c "command -v zsh >/dev/null || exit 77; exec zsh -f \"$0\" \"$1\""
                   ${tool_tests_dir}/zsh_completion_test.zsh ${PROJECT_SOURCE_DIR}/completions)
  set_tests_properties(install.staged install.zsh_completion PROPERTIES LABELS install TIMEOUT 60)
  set_tests_properties(install.zsh_completion PROPERTIES SKIP_RETURN_CODE 77)
endif()

if(CFGFILTER_PACKAGING AND CFGFILTER_INSTALL)
  if(CFGFILTER_LINK_STATIC)
    set(package_linkage static)
  else()
    set(package_linkage shared)
  endif()
  add_test(NAME package.deb
           COMMAND bash ${tool_tests_dir}/package_test.sh ${PROJECT_BINARY_DIR} ${package_linkage})
  set_tests_properties(package.deb PROPERTIES LABELS package TIMEOUT 120)
endif()

# Both install the build tree, and cmake --install writes its manifest into it.
if(TEST install.staged AND TEST package.deb)
  set_tests_properties(install.staged package.deb PROPERTIES RESOURCE_LOCK build_tree)
endif()
