# The layers' boundaries (cmake/check_layers.cmake), checked at every build
# for each file of the program core, the modelled PC and its scheduler, the
# host backends and the simulated board: one check a file, each run again
# when its file changes, so the checks run side by side and a change checks
# only what it touched. The files of every host are checked by every build,
# with this build's compiler.
file(GLOB TARVIK_LAYERED_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/startup/*.cpp ${CMAKE_SOURCE_DIR}/src/startup/*.h
  ${CMAKE_SOURCE_DIR}/src/serial/*.cpp ${CMAKE_SOURCE_DIR}/src/serial/*.h
  ${CMAKE_SOURCE_DIR}/src/console/*.cpp ${CMAKE_SOURCE_DIR}/src/console/*.h
  ${CMAKE_SOURCE_DIR}/src/terminal/*.cpp ${CMAKE_SOURCE_DIR}/src/terminal/*.h
  ${CMAKE_SOURCE_DIR}/src/loader/*.cpp ${CMAKE_SOURCE_DIR}/src/loader/*.h
  ${CMAKE_SOURCE_DIR}/src/shared/*.cpp ${CMAKE_SOURCE_DIR}/src/shared/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/model/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/model/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/run/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/run/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/streams/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/streams/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/common/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/common/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/posix/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/posix/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/windows/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/windows/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/dos/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/dos/*.h
  ${CMAKE_SOURCE_DIR}/src/platform/dos/libc/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/dos/libc/*.h
  ${CMAKE_SOURCE_DIR}/board/*.cpp ${CMAKE_SOURCE_DIR}/board/*.h)
set(layers_include_dirs ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/board ${CMAKE_SOURCE_DIR}/tools)
set(layers_stamps "")
foreach(file IN LISTS TARVIK_LAYERED_FILES)
  file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${file})
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFILE=${file} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DSTAMP=${stamp}
            -DCOMPILER=${CMAKE_CXX_COMPILER} "-DINCLUDE_DIRS=${layers_include_dirs}"
            "-DSYSTEM_DIRS=${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}"
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the includes of ${name}"
    VERBATIM)
  list(APPEND layers_stamps ${stamp})
endforeach()
add_custom_target(tarvik_layers DEPENDS ${layers_stamps})
