// The DOS services' host on POSIX systems: files through descriptors, names
// through stat and the directory, the local time and the environment. The
// program and the test kit both stand on it; each decides how to end.
#ifndef TARVIK_PLATFORM_HOST_POSIX_HOST_H
#define TARVIK_PLATFORM_HOST_POSIX_HOST_H

#include "platform/model/backends.h"

namespace host {

class PosixHost : public pc::HostBackend {
 public:
  PathInfo path_info(const char* path) override;
  bool find_ignoring_case(const char* directory, const char* name, char* found, size_t size) override;
  int file_open(const char* path, char mode) override;
  ptrdiff_t file_read(int handle, uint8_t* buffer, size_t count) override;
  ptrdiff_t file_write(int handle, const uint8_t* data, size_t count) override;
  int file_close(int handle) override;
  uint32_t local_seconds_since_midnight() override;
  const char* getenv(const char* name) override;
  // Ends at once with the status; the program's host restores its terminal first.
  [[noreturn]] void exit(int status) override;
};

}  // namespace host

#endif
