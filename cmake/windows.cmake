# The Windows program (src/platform/windows behind the same model and core),
# its unit tests, run under wine, and the zip a Windows user unpacks.
# Included by the top-level CMakeLists.txt when cross-building with
# cmake/mingw-w64-x86_64.cmake.

if(EXISTS ${CMAKE_SOURCE_DIR}/src/platform/windows/main.cpp)
  add_executable(tarvik src/platform/windows/main.cpp)
  target_link_libraries(tarvik PRIVATE tarvik_windows tarvik_core tarvik_model simboard)
  set_target_properties(tarvik PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # One file: the C and C++ runtimes and the thread library linked in.
  target_link_options(tarvik PRIVATE -static)
endif()

if(TARVIK_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()

# The zip a Windows user unpacks into a folder of its own: the program with
# the simulated board's BOOT, FLASH and FLASH.HEX beside it (it opens them
# in its own folder), the README, the manual as text, the licence, the
# changes and the example scripts. The program in it is stripped.
find_program(TARVIK_GROFF groff)
if(TARGET tarvik AND TARVIK_GROFF)
  set(zip_name tarvik-${PROJECT_VERSION}-windows)
  set(zip_root ${CMAKE_BINARY_DIR}/zip)
  set(zip_dir ${zip_root}/${zip_name})
  set(zip_file ${CMAKE_BINARY_DIR}/${zip_name}.zip)
  set(text_file ${CMAKE_SOURCE_DIR}/cmake/text_file.cmake)
  file(GLOB zip_examples CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.scr ${CMAKE_SOURCE_DIR}/examples/*.txt)
  add_custom_command(OUTPUT ${zip_file}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_root} ${zip_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}/examples
    COMMAND ${CMAKE_STRIP} -o ${zip_dir}/tarvik.exe $<TARGET_FILE:tarvik>
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/BOOT ${CMAKE_BINARY_DIR}/FLASH
            ${CMAKE_BINARY_DIR}/FLASH.HEX ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/README.md -DOUT=${zip_dir}/README.txt -P ${text_file}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/doc/tarvik.1 -DOUT=${zip_dir}/tarvik.txt -DGROFF=${TARVIK_GROFF} -P ${text_file}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/LICENSE -DOUT=${zip_dir}/LICENSE.txt -P ${text_file}
    COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/CHANGELOG -DOUT=${zip_dir}/CHANGELOG.txt -P ${text_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${zip_examples} ${zip_dir}/examples
    COMMAND ${CMAKE_COMMAND} -E chdir ${zip_root} ${CMAKE_COMMAND} -E tar cf ${zip_file} --format=zip ${zip_name}
    DEPENDS tarvik board_files ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/doc/tarvik.1
            ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CHANGELOG ${zip_examples}
            ${text_file}
    COMMENT "Packing ${zip_name}.zip"
    VERBATIM)
  add_custom_target(windows_zip ALL DEPENDS ${zip_file})
endif()
