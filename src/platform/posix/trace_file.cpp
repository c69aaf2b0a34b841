/*
 * Opens the file first and judges it through the descriptor, so that the file checked is the very
 * one emptied. Nothing is cut before the checks pass; a failure gives null and a reason.
 */
#include "platform/posix/trace_file.h"

#include "platform/common/line_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace posix {

std::FILE* open_trace_file(const std::string& path, std::string* reason) {
  // Without O_TRUNC, which would empty the file before its first bytes are looked at.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    *reason = errno == ELOOP ? "a symbolic link: name the file itself" : std::strerror(errno);
    if (errno == ENXIO) *reason = "not a regular file";  // a FIFO no one reads
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *reason = "not a regular file";
    return nullptr;
  }
  if (info.st_size > 0) {
    char first[64];
    // pread leaves the file offset at 0, where the new trace must start.
    ssize_t n = pread(fd, first, sizeof first, 0);
    if (n <= 0 || !host::looks_like_trace(first, static_cast<size_t>(n))) {
      close(fd);
      *reason = "exists and is not a trace: left alone (name a new file)";
      return nullptr;
    }
  }
  if (ftruncate(fd, 0) != 0) {
    *reason = std::strerror(errno);
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Unlike fopen, fdopen with "w" does not truncate.
  std::FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    *reason = std::strerror(errno);
    close(fd);
  }
  return file;
}

}  // namespace posix
