# The last step of every install but cpack's: writes the record of what the install wrote, which
# the uninstall target reads (cmake/Uninstall.cmake). It runs inside the install, where
# CMAKE_INSTALL_MANIFEST_FILES lists each file installed, under the prefix and without DESTDIR,
# and cfgfilter_install_record and cfgfilter_own_directories are set by the rule before it.
get_property(role GLOBAL PROPERTY CMAKE_ROLE)
if(role STREQUAL "CPACK")
  return() # its stage is its own, and the record stays that of the user's last install
endif()

# Where the install put PATH: under DESTDIR, as the install rules put it, and made absolute from
# the directory the install runs in, from which a relative DESTDIR goes.
function(cfgfilter_installed_path path result)
  get_filename_component(path "$ENV{DESTDIR}${path}" ABSOLUTE)
  set(${result} "${path}" PARENT_SCOPE)
endfunction()

set(record "# What the last install from this build directory wrote, for its uninstall target.\n")
string(APPEND record "set(installed_destdir [==[$ENV{DESTDIR}]==])\n")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  cfgfilter_installed_path("${file}" path)
  string(APPEND record "list(APPEND installed_files [==[${path}]==])\n")
endforeach()
foreach(directory IN LISTS cfgfilter_own_directories)
  if(NOT IS_ABSOLUTE "${directory}")
    set(directory "${CMAKE_INSTALL_PREFIX}/${directory}")
  endif()
  cfgfilter_installed_path("${directory}" path)
  string(APPEND record "list(APPEND installed_directories [==[${path}]==])\n")
endforeach()
file(WRITE "${cfgfilter_install_record}" "${record}")
