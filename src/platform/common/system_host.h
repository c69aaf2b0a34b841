// The DOS services' host: the host system's files and their names, the
// local time, the environment and the end of the process. The program and
// the test kit both stand on it; each decides how to end. What every host
// does alike is defined in system_host.cpp: the choice among names that
// match without regard to case, the open modes, writing in full, the
// environment. The calls that differ are defined by each host
// (posix/system_host_posix.cpp: descriptors, stat and the directory;
// windows/system_host_win.cpp: the C library's descriptors in binary mode
// and the Win32 file API).
#ifndef TARVIK_PLATFORM_COMMON_SYSTEM_HOST_H
#define TARVIK_PLATFORM_COMMON_SYSTEM_HOST_H

#include "platform/model/backends.h"

namespace host {

// Told each name in a directory (SystemHost::each_name).
struct NameSeen {
  virtual ~NameSeen() = default;
  virtual void seen(const char* name) = 0;
};

class SystemHost : public pc::HostBackend {
 public:
  PathInfo path_info(const char* path) override;
  bool find_ignoring_case(const char* directory, const char* name, char* found, size_t size) override;
  int file_open(const char* path, char mode) override;
  ptrdiff_t file_read(int handle, uint8_t* buffer, size_t count) override;
  ptrdiff_t file_write(int handle, const uint8_t* data, size_t count) override;
  int file_close(int handle) override;
  uint32_t local_seconds_since_midnight() override;
  const char* getenv(const char* name) override;
  // Ends at once with the status; the program's host puts its terminal or
  // console back first.
  [[noreturn]] void exit(int status) override;

 private:
  // Defined by each host, with the overrides above that are not in
  // system_host.cpp.
  // Each entry's name in directory ("" for the current one); false when it
  // cannot be read.
  static bool each_name(const char* directory, NameSeen& seen);
  // The file opened with the C library's access flags (O_RDONLY, or
  // O_WRONLY and O_CREAT with O_TRUNC or O_APPEND); -1 when it does not.
  static int open_file(const char* path, int flags);
  // Writes some of data: how many bytes, -1 on an error.
  static ptrdiff_t write_some(int handle, const uint8_t* data, size_t count);
};

}  // namespace host

#endif
