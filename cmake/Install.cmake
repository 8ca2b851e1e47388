# Install rules: the program, its manual page, its shell completions, its licence and its
# changelog, laid out by GNUInstallDirs so that a prefix or DESTDIR puts each where the system
# looks for it. The manual page and the changelog are installed compressed as Debian wants them,
# by gzip -9n, which records no name and no time, so that the same sources give the same bytes.
option(CFGFILTER_INSTALL "Generate the install rules of cfgfilter" ON)

if(CFGFILTER_INSTALL)
  include(GNUInstallDirs)
  set(cfgfilter_compressed)
  foreach(source doc/cfgfilter.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND sh -c [[gzip -9n -c "$1" >"$2"]] gzip ${CMAKE_CURRENT_SOURCE_DIR}/${source}
              ${compressed}
      DEPENDS ${source} VERBATIM)
    list(APPEND cfgfilter_compressed ${compressed})
  endforeach()
  add_custom_target(cfgfilter_compressed_docs ALL DEPENDS ${cfgfilter_compressed})

  install(TARGETS cfgfilter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (cmake --install --strip, and so the package) also drops the sections
  # that only name the tools that built the program, as the system's own packages do.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/cfgfilter\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/cfgfilter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion loads a completion lazily from a file named after the command.
  install(FILES completions/cfgfilter.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME cfgfilter)
  install(FILES completions/_cfgfilter DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(CFGFILTER_LINK_STATIC)
    install(FILES packaging/static.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME cfgfilter)
  endif()
endif()
