# The uninstall target: `cmake --build BUILD --target uninstall` removes what the last install
# from that build directory wrote, and nothing else.
#
# CMake's own install_manifest.txt cannot tell it: it lists the paths under the prefix without
# DESTDIR, so that after a staged install it names the system's files, and cpack, which installs
# the build directory into a stage of its own, rewrites it. So every install but cpack's ends by
# writing a record of its own into the build directory (cmake/record_install.cmake): the DESTDIR
# it was given, each file it wrote, DESTDIR in front, and the program's own directories, which
# the uninstall removes once they are empty (cmake/run_uninstall.cmake).
if(NOT CFGFILTER_INSTALL)
  return()
endif()
set(cfgfilter_install_record ${PROJECT_BINARY_DIR}/install_record.cmake)

function(cfgfilter_record_install)
  install(CODE "set(cfgfilter_install_record [==[${cfgfilter_install_record}]==])
    set(cfgfilter_own_directories [==[${CMAKE_INSTALL_DOCDIR}]==])")
  install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/record_install.cmake)
endfunction()
# Last, after every other install rule of the project, so that the record lists all they wrote.
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL cfgfilter_record_install)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D record=${cfgfilter_install_record}
          -P ${PROJECT_SOURCE_DIR}/cmake/run_uninstall.cmake
  VERBATIM)
