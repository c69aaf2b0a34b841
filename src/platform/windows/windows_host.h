// The DOS services' host on Windows: files through the C library's
// descriptors in binary mode, names and attributes through the Win32 file
// API (a name already matches without regard to case there), the local
// time and the environment. The program and the test kit both stand on it.
#ifndef TARVIK_PLATFORM_WINDOWS_WINDOWS_HOST_H
#define TARVIK_PLATFORM_WINDOWS_WINDOWS_HOST_H

#include "platform/model/backends.h"

namespace win {

class WindowsHost : public pc::HostBackend {
 public:
  PathInfo path_info(const char* path) override;
  bool find_ignoring_case(const char* directory, const char* name, char* found, size_t size) override;
  int file_open(const char* path, char mode) override;
  ptrdiff_t file_read(int handle, uint8_t* buffer, size_t count) override;
  ptrdiff_t file_write(int handle, const uint8_t* data, size_t count) override;
  int file_close(int handle) override;
  uint32_t local_seconds_since_midnight() override;
  const char* getenv(const char* name) override;
  // Ends at once with the status; the program's host restores its console first.
  [[noreturn]] void exit(int status) override;
};

}  // namespace win

#endif
