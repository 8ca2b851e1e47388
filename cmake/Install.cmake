# Install rules: the program, its manual page, its shell completions and its licence, laid out
# by GNUInstallDirs so that a prefix or DESTDIR puts each where the system looks for it.
option(CFGFILTER_INSTALL "Generate the install rules of cfgfilter" ON)

if(CFGFILTER_INSTALL)
  include(GNUInstallDirs)
  install(TARGETS cfgfilter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES doc/cfgfilter.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion loads a completion lazily from a file named after the command.
  install(FILES completions/cfgfilter.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME cfgfilter)
  install(FILES completions/_cfgfilter DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()
