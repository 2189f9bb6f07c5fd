# `cmake --install` lays out what the build tree stages: bin/Pupnik, libexec/pupnik/pupnik-agent,
# share/pupnik/..., share/applications/pupnik.desktop, the icon, the manual pages and the copyright
# notice, under any prefix. Every file goes through install()'s or file(INSTALL)'s bookkeeping, so
# that install_manifest.txt lists each one and removing them is one command.
install(TARGETS Pupnik RUNTIME DESTINATION bin)
install(TARGETS pupnik-agent RUNTIME DESTINATION libexec/pupnik)
# A stripped installation (the package's) loses the sections Debian's own strip step removes too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program bin/Pupnik libexec/pupnik/pupnik-agent)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")
install(DIRECTORY ${PUPNIK_SHARE_DIR}/ DESTINATION share/pupnik)
install(FILES ${PUPNIK_ICON} DESTINATION share/icons/hicolor/256x256/apps)
install(FILES ${PUPNIK_MAN_PAGES} DESTINATION share/man/man1)
install(FILES ${CMAKE_SOURCE_DIR}/resources/debian/copyright DESTINATION share/doc/pupnik)
# The entry names the installed program, whose prefix is only known when installing: it is written
# then, into a folder of the build tree that no other installation (another prefix, cpack's
# staging) writes at the same moment, and installed from there.
install(CODE "
  include(\"${CMAKE_SOURCE_DIR}/cmake/PupnikDesktopEntry.cmake\")
  string(RANDOM LENGTH 12 run)
  set(staged \"${CMAKE_BINARY_DIR}/desktop-entry-\${run}\")
  pupnik_write_desktop_entry(\"${CMAKE_SOURCE_DIR}/resources/desktop/pupnik.desktop.in\"
    \"\${staged}/pupnik.desktop\" \"\${CMAKE_INSTALL_PREFIX}/bin/Pupnik\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\" TYPE FILE
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES \"\${staged}/pupnik.desktop\")
  file(REMOVE_RECURSE \"\${staged}\")
")
