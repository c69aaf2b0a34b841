/*
 * Serves file, clock and environment requests through C library descriptors and Win32 calls. The
 * object holds no state: the descriptor file_open returns is what the caller passes to the read,
 * write and close methods. Failed file operations come back as -1.
 */
#include "platform/windows/windows_host.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace win {

pc::HostBackend::PathInfo WindowsHost::path_info(const char* path) {
  if (path == nullptr || path[0] == 0) return PathInfo{PATH_NONE, false};
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathInfo{PATH_NONE, false};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathInfo{PATH_DIRECTORY, false};
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathInfo{PATH_OTHER, false};
  // The flag reflects the read-only attribute alone; access rights are not consulted.
  return PathInfo{PATH_REGULAR, (attributes & FILE_ATTRIBUTE_READONLY) == 0};
}

bool WindowsHost::find_ignoring_case(const char* directory, const char* name, char* found, size_t size) {
  // An empty directory means the current one.
  std::string pattern = directory[0] == 0 ? std::string("*") : std::string(directory) + "\\*";
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  do {
    // A name must fit with its terminator: size 13 takes up to 12 characters. Here continue jumps
    // to the loop condition, so the search still advances.
    if (_stricmp(entry.cFileName, name) != 0 || std::strlen(entry.cFileName) >= size) continue;
    // Keeping the lowest name in strcmp order makes the result independent of enumeration order.
    if (!any || std::strcmp(entry.cFileName, found) < 0) std::strcpy(found, entry.cFileName);
    any = true;
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return any;
}

int WindowsHost::file_open(const char* path, char mode) {
  // Binary mode keeps CR LF pairs and Ctrl-Z bytes unchanged.
  int flags = _O_BINARY | _O_NOINHERIT;
  if (mode == 'r') {
    flags |= _O_RDONLY;
  } else if (mode == 'w') {
    flags |= _O_WRONLY | _O_CREAT | _O_TRUNC;
  } else if (mode == 'a') {
    flags |= _O_WRONLY | _O_CREAT | _O_APPEND;
  } else {
    return -1;
  }
  return _open(path, flags, _S_IREAD | _S_IWRITE);
}

ptrdiff_t WindowsHost::file_read(int handle, uint8_t* buffer, size_t count) {
  // _read returns an int, so the cap keeps large counts positive; callers may get fewer bytes than
  // requested.
  unsigned chunk = count > 0x40000000 ? 0x40000000u : unsigned(count);
  return _read(handle, buffer, chunk);
}

ptrdiff_t WindowsHost::file_write(int handle, const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    size_t left = count - done;
    int n = _write(handle, data + done, left > 0x40000000 ? 0x40000000u : unsigned(left));
    // An error after some progress reports the bytes already written.
    if (n <= 0) return done > 0 ? ptrdiff_t(done) : -1;
    done += size_t(n);
  }
  return ptrdiff_t(done);
}

int WindowsHost::file_close(int handle) { return _close(handle) == 0 ? 0 : -1; }

uint32_t WindowsHost::local_seconds_since_midnight() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // Ranges from 0 to 86399, at 23:59:59.
  return uint32_t(now.wHour * 3600 + now.wMinute * 60 + now.wSecond);
}

const char* WindowsHost::getenv(const char* name) { return std::getenv(name); }

void WindowsHost::exit(int status) { ExitProcess(UINT(status)); }

}  // namespace win
