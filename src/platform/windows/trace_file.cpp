#include "platform/windows/trace_file.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/common/line_trace.h"

namespace win {

namespace {

// TARVIK_TRACE's file may be written over only when it is new, empty or a
// trace already, and a disk file: a slip of the hand must not empty the
// board's FLASH, or open a device or a pipe.
bool usable_for_trace(const char* path, std::string* reason) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;  // a new file
    *reason = error == ERROR_ACCESS_DENIED ? "not a regular file or not permitted" : "cannot be opened";
    return false;
  }
  bool usable = GetFileType(file) == FILE_TYPE_DISK;
  if (!usable) *reason = "not a regular file";
  BY_HANDLE_FILE_INFORMATION info;
  if (usable && GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    usable = false;
    *reason = "not a regular file";
  }
  char first[64];
  DWORD got = 0;
  if (usable && ReadFile(file, first, sizeof first, &got, nullptr) && got > 0 && !host::looks_like_trace(first, got)) {
    usable = false;
    *reason = "exists and is not a trace: left alone (name a new file)";
  }
  CloseHandle(file);
  return usable;
}

}  // namespace

std::FILE* open_trace_file(const std::string& path, std::string* reason) {
  if (!usable_for_trace(path.c_str(), reason)) return nullptr;
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) *reason = std::strerror(errno);
  return file;
}

}  // namespace win
