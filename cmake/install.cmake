# Installation and the Debian package.
#
# The program lives in a folder of its own together with the simulated
# board's BOOT and FLASH, since it opens those beside itself:
#   <prefix>/lib/tarvik/tarvik, BOOT, FLASH, FLASH.HEX
#   <prefix>/bin/tarvik -> ../lib/tarvik/tarvik   (started through PATH, it
#                                                  uses the folder above)
#   <prefix>/bin/tarvik-board
#   <prefix>/share/man/man1/tarvik.1, tarvik-board.1
#   <prefix>/share/doc/tarvik/README.md, examples/
# A board of one's own gets a folder with its BOOT and FLASH and a link to
# the program; started by that link's path, the program uses that folder.
include(GNUInstallDirs)

set(TARVIK_INSTALL_PROGRAM_DIR "lib/tarvik" CACHE STRING
  "Folder (under the prefix) that holds the program and the simulated board's BOOT and FLASH")

install(TARGETS tarvik RUNTIME DESTINATION ${TARVIK_INSTALL_PROGRAM_DIR})
install(TARGETS tarvik-board RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/BOOT ${CMAKE_BINARY_DIR}/FLASH ${CMAKE_BINARY_DIR}/FLASH.HEX
  DESTINATION ${TARVIK_INSTALL_PROGRAM_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The link on PATH, relative so that the installed tree can move.
file(RELATIVE_PATH tarvik_link_target
  /root/${CMAKE_INSTALL_BINDIR} /root/${TARVIK_INSTALL_PROGRAM_DIR}/tarvik)
set(tarvik_link ${CMAKE_BINARY_DIR}/install-links/tarvik)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
file(CREATE_LINK ${tarvik_link_target} ${tarvik_link} SYMBOLIC)
install(FILES ${tarvik_link} DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages, compressed where gzip is at hand (as Debian wants them).
set(TARVIK_MAN_PAGES tarvik.1 tarvik-board.1)
find_program(GZIP_PROGRAM gzip)
foreach(page ${TARVIK_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/doc/${page})
  if(GZIP_PROGRAM)
    set(built ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${built}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${built}
      DEPENDS ${source}
      COMMENT "Compressing the manual page ${page}")
    list(APPEND tarvik_built_pages ${built})
    install(FILES ${built} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
if(tarvik_built_pages)
  add_custom_target(man_pages ALL DEPENDS ${tarvik_built_pages})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  USE_SOURCE_PERMISSIONS)

# The Debian package: cpack -G DEB (scripts/package.sh builds and checks it).
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarvik developers <tarvik@localhost>")
set(CPACK_PACKAGE_VENDOR "Tarvik developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "full-screen serial terminal and loader for microcontroller target boards")
set(CPACK_PACKAGE_DESCRIPTION
  "Tarvik wakes a target board's serial bootstrap loader, loads a small monitor
and the board's flash utilities over the serial line, and then is the terminal
to them: hot keys to leave, to send a text file paced by the target's echo and
to capture the session to a file, XON/XOFF flow control, and script files that
drive the board unattended. A simulated board is built in, so the program can
be tried without hardware; tarvik-board serves that board on a pseudo-terminal.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A statically linked program needs only the terminal descriptions.
get_target_property(tarvik_static tarvik TARVIK_STATIC_PROGRAM)
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "ncurses-base")
elseif(tarvik_static)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, ncurses-base")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libncursesw6, libtinfo6, ncurses-base")
endif()
include(CPack)
