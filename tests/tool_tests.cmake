# Tests of what comes with the program: the manual page and the README's examples. They are
# shell scripts run against the built program and the source tree.
set(tool_tests_dir ${CMAKE_CURRENT_SOURCE_DIR})

add_test(NAME doc.manual_lint COMMAND mandoc -Tlint -Wwarning ${PROJECT_SOURCE_DIR}/doc/cfgfilter.1)
set_tests_properties(doc.manual_lint PROPERTIES FAIL_REGULAR_EXPRESSION "." LABELS doc)

add_test(NAME doc.manual_examples
         COMMAND bash ${tool_tests_dir}/manual_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:cfgfilter>)
add_test(NAME doc.readme_examples
         COMMAND bash ${tool_tests_dir}/readme_examples_test.sh ${PROJECT_SOURCE_DIR}
                 $<TARGET_FILE_DIR:cfgfilter>)
set_tests_properties(doc.manual_examples doc.readme_examples PROPERTIES LABELS doc)
