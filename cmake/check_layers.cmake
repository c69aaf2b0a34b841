# The boundaries between the layers, checked for one source or header file
# (cmake -P with FILE, SOURCE_DIR, COMPILER, INCLUDE_DIRS, SYSTEM_DIRS and
# STAMP; cmake/layers.cmake runs it for every file of the layered folders).
#
# What a file includes is read from the compiler's preprocessor (-H: the
# tree of the headers it opens), not from its text, so that an include
# through a macro or behind a condition is seen as the compiler sees it.
# Only the file's own includes are checked here (the first level of the
# tree); the headers it includes are checked as files of their own.
#
# The rules, by the folder of the file:
#   - the program core (src/startup, terminal, loader, console, serial,
#     shared) includes only platform/platform.h, its own headers and those
#     of lower floors (start-up over the terminal over the loader over the
#     console and the serial line, neither of which includes the other,
#     all over src/shared), and of the system only the C library;
#   - the modelled PC (src/platform/model) and its scheduler
#     (src/platform/run) include only the platform interface, each other,
#     the C library and the parts of the C++ library that compute and never
#     reach the host; the model also the file streams' rules;
#   - the DOS file streams' rules (src/platform/streams), which the model
#     and the DOS layer both build, include only their own headers and the
#     C headers that the DOS layer's C library has;
#   - the host-neutral backends include neither a POSIX nor a Windows
#     backend; the POSIX and the Windows backends never include each other;
#     every backend reaches the core only through its entry and status
#     headers (startup/startup.h, startup/status.h), and none includes the
#     test kit or the file streams' rules;
#   - the simulated board reaches the program only through the model's
#     backends (platform/model/backends.h);
#   - the DOS layer (src/platform/dos) includes only the platform
#     interface, its own headers (its C library's among them), the file
#     streams' rules, the program's entry (startup/startup.h) and the
#     freestanding C headers.
cmake_policy(VERSION 3.20)

set(c_library assert.h ctype.h errno.h limits.h stdarg.h stdbool.h stddef.h stdint.h stdio.h
    stdlib.h string.h)
set(c_library_cxx cassert cctype cerrno climits csignal cstdarg cstddef cstdint cstdio cstdlib
    cstring signal.h)
set(cxx_computing algorithm array deque map new string utility vector)
set(dos_c_library stdarg.h stddef.h stdint.h stdio.h string.h)
set(streams_c_library stddef.h stdint.h string.h)

set(core_folders startup terminal loader console serial shared)
set(floor_startup 4)
set(floor_terminal 3)
set(floor_loader 2)
set(floor_console 1)
set(floor_serial 1)
set(floor_shared 0)

# The layer of a path below SOURCE_DIR, and the neutral, POSIX and Windows
# host folders.
set(neutral_dir src/platform/common)
set(posix_dir src/platform/posix)
set(windows_dir src/platform/windows)
function(layer_of path out)
  set(layer "")
  if(path MATCHES "^src/(startup|terminal|loader|console|serial|shared)/")
    set(layer "core_${CMAKE_MATCH_1}")
  elseif(path STREQUAL "src/platform/platform.h")
    set(layer interface)
  elseif(path MATCHES "^src/platform/(model|run|testkit|streams)/")
    set(layer ${CMAKE_MATCH_1})
  elseif(path MATCHES "^${windows_dir}/")
    set(layer windows)
  elseif(path MATCHES "^${posix_dir}/")
    set(layer posix)
  elseif(path MATCHES "^${neutral_dir}/")
    set(layer neutral)
  elseif(path MATCHES "^src/platform/dos/")
    set(layer dos)
  elseif(path MATCHES "^board/")
    set(layer board)
  elseif(path MATCHES "^tools/")
    set(layer tools)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# What the compiler opens first from FILE: project headers by their path
# below SOURCE_DIR, system headers by their name below an include folder.
# Headers it cannot find are passed over (-MG): a host's own system headers
# need not be installed to check another host's files.
get_filename_component(stamp_dir ${STAMP} DIRECTORY)
file(MAKE_DIRECTORY ${stamp_dir})
set(flags -std=c++20 -x c++ -M -MG -H -o ${STAMP}.deps)
foreach(dir IN LISTS INCLUDE_DIRS)
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} ${flags} ${FILE}
  RESULT_VARIABLE result ERROR_VARIABLE tree OUTPUT_QUIET)
file(REMOVE ${STAMP}.deps)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Could not read the includes of ${FILE}:\n${tree}")
endif()
string(REPLACE "\n" ";" tree_lines "${tree}")
set(includes "")
foreach(line IN LISTS tree_lines)
  if(line MATCHES "^\\. (.+)$")
    file(TO_CMAKE_PATH "${CMAKE_MATCH_1}" header)
    get_filename_component(header "${header}" ABSOLUTE)
    list(APPEND includes "${header}")
  endif()
endforeach()

file(RELATIVE_PATH file_path ${SOURCE_DIR} ${FILE})
layer_of(${file_path} file_layer)
set(failures "")
foreach(header IN LISTS includes)
  string(FIND "${header}" "${SOURCE_DIR}/" at)
  if(at EQUAL 0)
    file(RELATIVE_PATH path ${SOURCE_DIR} ${header})
    layer_of(${path} layer)
    string(REGEX REPLACE "^src/" "" shown "${path}")
    set(system OFF)
  else()
    # The name it is included by: the path below the deepest include folder
    # (as the compiler names them, or with their links resolved: a cross
    # compiler's folders are often links).
    set(shown "${header}")
    set(best 0)
    get_filename_component(real_header "${header}" REALPATH)
    foreach(dir IN LISTS SYSTEM_DIRS)
      get_filename_component(real_dir "${dir}" REALPATH)
      foreach(pair "${header}|${dir}" "${real_header}|${real_dir}")
        string(REPLACE "|" ";" pair "${pair}")
        list(GET pair 0 path)
        list(GET pair 1 folder)
        string(LENGTH "${folder}" length)
        string(FIND "${path}" "${folder}/" at)
        if(at EQUAL 0 AND length GREATER best)
          math(EXPR start "${length} + 1")
          string(SUBSTRING "${path}" ${start} -1 shown)
          set(best ${length})
        endif()
      endforeach()
    endforeach()
    # A header that is itself a link into a folder of its own (mingw-w64's
    # C library): the path below the last "include" folder.
    if(best EQUAL 0 AND real_header MATCHES "/include/(.+)$")
      set(shown "${CMAKE_MATCH_1}")
    endif()
    set(layer system)
    set(system ON)
  endif()

  set(allowed ON)
  if(file_layer MATCHES "^core_(.+)$")
    set(folder ${CMAKE_MATCH_1})
    if(system)
      if(NOT shown IN_LIST c_library)
        set(allowed OFF)
      endif()
    elseif(layer MATCHES "^core_(.+)$")
      if(floor_${CMAKE_MATCH_1} GREATER_EQUAL floor_${folder} AND NOT CMAKE_MATCH_1 STREQUAL folder)
        set(allowed OFF)
      endif()
    elseif(NOT layer STREQUAL "interface")
      set(allowed OFF)
    endif()
  elseif(file_layer STREQUAL "model" OR file_layer STREQUAL "run")
    if(system)
      if(NOT shown IN_LIST c_library AND NOT shown IN_LIST c_library_cxx AND NOT shown IN_LIST cxx_computing)
        set(allowed OFF)
      endif()
    elseif(NOT layer MATCHES "^(interface|model|run)$" AND NOT (file_layer STREQUAL "model" AND layer STREQUAL "streams"))
      set(allowed OFF)
    endif()
  elseif(file_layer STREQUAL "streams")
    # Built for DOS, its C headers are the DOS layer's own C library's.
    set(c_header "${shown}")
    if(NOT system AND shown MATCHES "^platform/dos/libc/([^/]+)$")
      set(c_header "${CMAKE_MATCH_1}")
      set(system ON)
    endif()
    if(system)
      if(NOT c_header IN_LIST streams_c_library)
        set(allowed OFF)
      endif()
    elseif(NOT layer STREQUAL "streams")
      set(allowed OFF)
    endif()
  elseif(file_layer MATCHES "^(neutral|posix|windows)$")
    if(layer MATCHES "^core_" AND NOT shown MATCHES "^startup/(startup|status)\\.h$")
      set(allowed OFF)
    elseif(file_layer STREQUAL "neutral" AND layer MATCHES "^(posix|windows)$")
      set(allowed OFF)
    elseif(file_layer STREQUAL "posix" AND layer STREQUAL "windows")
      set(allowed OFF)
    elseif(file_layer STREQUAL "windows" AND layer STREQUAL "posix")
      set(allowed OFF)
    elseif(layer MATCHES "^(testkit|streams)$")
      set(allowed OFF)
    endif()
  elseif(file_layer STREQUAL "dos")
    if(system)
      if(NOT shown IN_LIST dos_c_library)
        set(allowed OFF)
      endif()
    elseif(NOT layer MATCHES "^(interface|dos|streams)$" AND NOT shown STREQUAL "startup/startup.h")
      set(allowed OFF)
    endif()
  elseif(file_layer STREQUAL "board")
    if(NOT system AND NOT layer MATCHES "^(board|tools)$" AND NOT shown STREQUAL "platform/model/backends.h")
      set(allowed OFF)
    endif()
  endif()
  if(NOT allowed)
    list(APPEND failures "${file_path}: ${shown}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Includes across a layer's boundary:\n  ${text}")
endif()
file(TOUCH ${STAMP})
