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
