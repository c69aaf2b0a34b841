// The DOS services' host on POSIX systems.
#include "platform/posix/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace host {

pc::HostBackend::PathInfo PosixHost::path_info(const char* path) {
  struct stat info;
  if (path == nullptr || path[0] == 0 || ::stat(path, &info) != 0) return PathInfo{PATH_NONE, false};
  if (S_ISDIR(info.st_mode)) return PathInfo{PATH_DIRECTORY, false};
  if (S_ISFIFO(info.st_mode)) return PathInfo{PATH_FIFO, false};
  if (!S_ISREG(info.st_mode)) return PathInfo{PATH_OTHER, false};
  bool writable = (info.st_mode & 0222) != 0 && ::access(path, W_OK) == 0;
  return PathInfo{PATH_REGULAR, writable};
}

bool PosixHost::find_ignoring_case(const char* directory, const char* name, char* found, size_t size) {
  DIR* dir = ::opendir(directory[0] == 0 ? "." : directory);
  if (dir == nullptr) return false;
  bool any = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name) != 0) continue;
    if (std::strlen(entry->d_name) >= size) continue;
    if (!any || std::strcmp(entry->d_name, found) < 0) std::strcpy(found, entry->d_name);
    any = true;
  }
  ::closedir(dir);
  return any;
}

int PosixHost::file_open(const char* path, char mode) {
  int flags = O_CLOEXEC;
  if (mode == 'r') {
    flags |= O_RDONLY;
  } else if (mode == 'w') {
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
  } else if (mode == 'a') {
    flags |= O_WRONLY | O_CREAT | O_APPEND;
  } else {
    return -1;
  }
  // Without waiting: a FIFO opened for writing with no reader fails at once
  // (ENXIO) instead of waiting for one. What is read must be a regular
  // file, also when the name became a FIFO or a device after it was looked
  // at; what is written may also be a character device (/dev/null, a
  // terminal) or a FIFO with a reader, never a disk's block device.
  int fd;
  do {
    fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fd;
  struct stat info;
  bool usable = ::fstat(fd, &info) == 0 &&
                (S_ISREG(info.st_mode) || (mode != 'r' && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))));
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

ptrdiff_t PosixHost::file_read(int handle, uint8_t* buffer, size_t count) {
  ssize_t n;
  do {
    n = ::read(handle, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

ptrdiff_t PosixHost::file_write(int handle, const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? ptrdiff_t(done) : -1;
    done += size_t(n);
  }
  return ptrdiff_t(done);
}

int PosixHost::file_close(int handle) { return ::close(handle) == 0 ? 0 : -1; }

uint32_t PosixHost::local_seconds_since_midnight() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

const char* PosixHost::getenv(const char* name) { return std::getenv(name); }

void PosixHost::exit(int status) { ::_exit(status); }

}  // namespace host
