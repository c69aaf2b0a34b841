// The DOS services' host on POSIX systems: files through descriptors,
// names through stat and the directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/common/system_host.h"

namespace host {

pc::HostBackend::PathInfo SystemHost::path_info(const char* path) {
  struct stat info;
  if (path == nullptr || path[0] == 0 || ::stat(path, &info) != 0) return PathInfo{PATH_NONE, false};
  if (S_ISDIR(info.st_mode)) return PathInfo{PATH_DIRECTORY, false};
  if (S_ISFIFO(info.st_mode)) return PathInfo{PATH_FIFO, false};
  if (!S_ISREG(info.st_mode)) return PathInfo{PATH_OTHER, false};
  bool writable = (info.st_mode & 0222) != 0 && ::access(path, W_OK) == 0;
  return PathInfo{PATH_REGULAR, writable};
}

bool SystemHost::each_name(const char* directory, NameSeen& seen) {
  DIR* dir = ::opendir(directory[0] == 0 ? "." : directory);
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) seen.seen(entry->d_name);
  ::closedir(dir);
  return true;
}

int SystemHost::open_file(const char* path, int flags) {
  // Without waiting: a FIFO opened for writing with no reader fails at once
  // (ENXIO) instead of waiting for one. What is read must be a regular
  // file, also when the name became a FIFO or a device after it was looked
  // at; what is written may also be a character device (/dev/null, a
  // terminal) or a FIFO with a reader, never a disk's block device.
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fd;
  bool reading = (flags & O_ACCMODE) == O_RDONLY;
  struct stat info;
  bool usable = ::fstat(fd, &info) == 0 &&
                (S_ISREG(info.st_mode) || (!reading && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))));
  if (!usable) {
    ::close(fd);
    return -1;
  }
  // Written in full from here on: a slow reader of a FIFO holds the
  // program up as a slow disk would, and one that goes away ends the
  // writes with an error (SIGPIPE is ignored).
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

ptrdiff_t SystemHost::file_read(int handle, uint8_t* buffer, size_t count) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ptrdiff_t SystemHost::write_some(int handle, const uint8_t* data, size_t count) {
  ssize_t n;
  do {
    n = ::write(handle, data, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

int SystemHost::file_close(int handle) { return ::close(handle) == 0 ? 0 : -1; }

uint32_t SystemHost::local_seconds_since_midnight() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

void SystemHost::exit(int status) { ::_exit(status); }

}  // namespace host
