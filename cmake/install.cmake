# Installation and the Debian package.
#
# The program lives in a folder of its own together with the simulated
# board's BOOT and FLASH, since it opens those beside itself:
#   <prefix>/lib/tarvik/tarvik, BOOT, FLASH, FLASH.HEX
#   <prefix>/bin/tarvik -> ../lib/tarvik/tarvik   (started through PATH, it
#                                                  uses the folder above)
#   <prefix>/bin/tarvik-board
#   <prefix>/share/man/man1/tarvik.1, tarvik-board.1
#   <prefix>/share/doc/tarvik/README.md, copyright, changelog.gz, examples/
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

# Manual pages and the changelog, compressed where gzip is at hand (as Debian
# wants them).
find_program(GZIP_PROGRAM gzip)
function(tarvik_install_compressed source name destination)
  if(GZIP_PROGRAM)
    set(built ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
    add_custom_command(OUTPUT ${built}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
      COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${built}
      DEPENDS ${source}
      COMMENT "Compressing ${name}")
    set_property(GLOBAL APPEND PROPERTY TARVIK_COMPRESSED ${built})
    install(FILES ${built} DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${name})
  endif()
endfunction()
foreach(page tarvik.1 tarvik-board.1)
  tarvik_install_compressed(${CMAKE_SOURCE_DIR}/doc/${page} ${page} ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog, in Debian's format: its latest entry is this version.
set(tarvik_changelog ${CMAKE_SOURCE_DIR}/CHANGELOG)
file(STRINGS ${tarvik_changelog} tarvik_changelog_top LIMIT_COUNT 1)
if(NOT tarvik_changelog_top MATCHES "^tarvik \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "CHANGELOG starts with \"${tarvik_changelog_top}\", not version ${PROJECT_VERSION}")
endif()
tarvik_install_compressed(${tarvik_changelog} changelog ${CMAKE_INSTALL_DOCDIR})

get_property(tarvik_compressed GLOBAL PROPERTY TARVIK_COMPRESSED)
if(tarvik_compressed)
  add_custom_target(compressed_docs ALL DEPENDS ${tarvik_compressed})
endif()

# The licence, as Debian's machine-readable copyright file: the
# copyright line and the permission text of LICENSE, each line of the text
# indented by a blank and an empty one written as " .".
set(TARVIK_MAINTAINER "Tarvik maintainers <maintainers@users.noreply.c-seed-d7754b8c.example>")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE tarvik_license)
if(NOT tarvik_license MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by the permission text")
endif()
set(TARVIK_COPYRIGHT ${CMAKE_MATCH_1})
string(STRIP "${CMAKE_MATCH_2}" tarvik_license_text)
string(REPLACE "\n" "\n " tarvik_license_text " ${tarvik_license_text}")
string(REPLACE "\n \n" "\n .\n" TARVIK_LICENSE_TEXT "${tarvik_license_text}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  USE_SOURCE_PERMISSIONS)

# The Debian package: cpack -G DEB (scripts/package.sh builds and checks it).
set(CPACK_PACKAGE_NAME tarvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARVIK_MAINTAINER}")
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
# Depends: what the programs link, as dpkg-shlibdeps finds it; by hand where
# it is missing.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libtinfo6")
endif()
include(CPack)
