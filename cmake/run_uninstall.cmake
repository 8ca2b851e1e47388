# Run by the uninstall target (cmake/Uninstall.cmake): removes each file of the last install from
# the build directory, as its record lists them, then the program's own directories once they
# are empty, and then the record. A file already gone is named and passed over; a file that
# cannot be removed fails the uninstall and keeps the record, so that it can be run again.
#
# usage: cmake -D record=RECORD -P run_uninstall.cmake
if(NOT EXISTS "${record}")
  message(STATUS "Nothing to uninstall: no install from this build directory is on record")
  return()
endif()
include("${record}")

# The record lists the files under the DESTDIR of the install: under another, or none, the user
# means another install, which this build directory knows nothing of.
function(describe_destdir destdir result)
  if(destdir STREQUAL "")
    set(${result} "no DESTDIR" PARENT_SCOPE)
  else()
    set(${result} "DESTDIR=${destdir}" PARENT_SCOPE)
  endif()
endfunction()
if(NOT "$ENV{DESTDIR}" STREQUAL "${installed_destdir}")
  describe_destdir("${installed_destdir}" installed)
  describe_destdir("$ENV{DESTDIR}" given)
  message(NOTICE "The last install from this build directory was made with ${installed}, and "
                 "the uninstall was given ${given}: nothing is removed. Run it with ${installed}.")
  message(FATAL_ERROR "uninstall refused")
endif()

function(present path result)
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(left)
foreach(file IN LISTS installed_files)
  present("${file}" there)
  if(NOT there)
    message(STATUS "Already gone: ${file}")
  else()
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}") # which says nothing when it fails, nor takes a directory
    present("${file}" there)
    if(there)
      list(APPEND left "${file}")
    endif()
  endif()
endforeach()

foreach(directory IN LISTS installed_directories)
  if(IS_DIRECTORY "${directory}" AND NOT IS_SYMLINK "${directory}")
    file(GLOB entries LIST_DIRECTORIES true "${directory}/*") # hidden ones too
    if(entries)
      message(STATUS "Keeping a directory that holds other files: ${directory}")
    else()
      message(STATUS "Removing: ${directory}")
      # rmdir, which removes nothing but an empty directory, should one have come since.
      execute_process(COMMAND rmdir -- "${directory}")
      if(IS_DIRECTORY "${directory}")
        list(APPEND left "${directory}")
      endif()
    endif()
  endif()
endforeach()

if(left)
  foreach(path IN LISTS left)
    message(STATUS "Could not remove: ${path}")
  endforeach()
  message(FATAL_ERROR "Not all could be removed. The record of the install is kept, so that the "
                      "uninstall can be run again.")
endif()
file(REMOVE "${record}")
