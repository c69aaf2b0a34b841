# The boundaries between the layers, checked at every build from each
# source's includes (cmake -P with SOURCE_DIR and STAMP):
#   - the program core includes only platform/platform.h, its own headers
#     and the standard C library, and no subsystem reaches one above it:
#     start-up over the terminal over the loader over the console and the
#     serial line (neither of which includes the other), all over the
#     shared types and state (src/shared);
#   - the modelled PC (src/platform/model) and its run policy
#     (src/platform/run) include no host header: only the platform
#     interface, their own headers, the standard C library and the parts of
#     the C++ library that compute and never reach the host;
#   - the DOS layer (src/platform/dos) includes only the platform
#     interface, its own headers, the program's entry and the freestanding
#     C headers that its own small C library completes.
# The model does not link the simulated board: it is no library of its.
cmake_policy(VERSION 3.20)
set(c_library assert.h ctype.h errno.h limits.h stdarg.h stdbool.h stddef.h stdint.h stdio.h
    stdlib.h string.h)
set(c_library_cxx cassert cctype cerrno climits csignal cstdarg cstddef cstdint cstdio cstdlib
    cstring signal.h)
set(cxx_computing algorithm array deque map new string utility vector)

# Each core folder with its floor: a folder includes its own headers and
# those of lower floors only.
set(core_folders startup terminal loader console serial shared)
set(floor_startup 4)
set(floor_terminal 3)
set(floor_loader 2)
set(floor_console 1)
set(floor_serial 1)
set(floor_shared 0)
set(failures "")

function(check_file file allowed_system allowed_local_regex)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "<([^>]+)>")
      set(header ${CMAKE_MATCH_1})
      if(NOT header IN_LIST allowed_system)
        list(APPEND failures "${file}: <${header}>")
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      set(header ${CMAKE_MATCH_1})
      if(NOT header MATCHES "${allowed_local_regex}")
        list(APPEND failures "${file}: \"${header}\"")
      endif()
    endif()
  endforeach()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS core_folders)
  set(below ${folder})
  foreach(other IN LISTS core_folders)
    if(floor_${other} LESS floor_${folder})
      list(APPEND below ${other})
    endif()
  endforeach()
  string(JOIN "|" below_regex ${below})
  file(GLOB sources ${SOURCE_DIR}/src/${folder}/*.cpp ${SOURCE_DIR}/src/${folder}/*.h)
  foreach(source IN LISTS sources)
    check_file(${source} "${c_library}" "^(platform/platform\\.h|(${below_regex})/[a-z_]+\\.h)$")
  endforeach()
endforeach()

file(GLOB sources ${SOURCE_DIR}/src/platform/model/*.cpp ${SOURCE_DIR}/src/platform/model/*.h)
foreach(source IN LISTS sources)
  check_file(${source} "${c_library};${c_library_cxx};${cxx_computing}"
             "^platform/(platform\\.h|model/[a-z_]+\\.h|run/run_policy\\.h)$")
endforeach()
file(GLOB sources ${SOURCE_DIR}/src/platform/run/*.cpp ${SOURCE_DIR}/src/platform/run/*.h)
foreach(source IN LISTS sources)
  check_file(${source} "${c_library};${c_library_cxx};${cxx_computing}"
             "^platform/(platform\\.h|model/[a-z_]+\\.h|run/[a-z_]+\\.h)$")
endforeach()

set(dos_c_library stdarg.h stddef.h stdint.h stdio.h string.h)
file(GLOB sources ${SOURCE_DIR}/src/platform/dos/*.cpp ${SOURCE_DIR}/src/platform/dos/*.h
     ${SOURCE_DIR}/src/platform/dos/libc/*.cpp ${SOURCE_DIR}/src/platform/dos/libc/*.h)
foreach(source IN LISTS sources)
  check_file(${source} "${dos_c_library}" "^(platform/(platform\\.h|dos/[a-z_]+\\.h)|startup/startup\\.h)$")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes across a layer's boundary:\n  ${text}")
endif()
file(TOUCH ${STAMP})
