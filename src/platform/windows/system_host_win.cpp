// The DOS services' host on Windows: files through the C library's
// descriptors in binary mode, names and attributes through the Win32 file
// API (a name already matches without regard to case there).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "platform/common/system_host.h"

namespace host {

namespace {

// The C library's reads and writes take an int's worth at a time.
constexpr size_t CHUNK = 0x40000000;

unsigned chunk(size_t count) { return count > CHUNK ? unsigned(CHUNK) : unsigned(count); }

}  // namespace

pc::HostBackend::PathInfo SystemHost::path_info(const char* path) {
  if (path == nullptr || path[0] == 0) return PathInfo{PATH_NONE, false};
  DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathInfo{PATH_NONE, false};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathInfo{PATH_DIRECTORY, false};
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathInfo{PATH_OTHER, false};
  return PathInfo{PATH_REGULAR, (attributes & FILE_ATTRIBUTE_READONLY) == 0};
}

bool SystemHost::each_name(const char* directory, NameSeen& seen) {
  std::string pattern = directory[0] == 0 ? std::string("*") : std::string(directory) + "\\*";
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    seen.seen(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return true;
}

int SystemHost::open_file(const char* path, int flags) {
  return _open(path, flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

ptrdiff_t SystemHost::file_read(int handle, uint8_t* buffer, size_t count) {
  return _read(handle, buffer, chunk(count));
}

ptrdiff_t SystemHost::write_some(int handle, const uint8_t* data, size_t count) {
  return _write(handle, data, chunk(count));
}

int SystemHost::file_close(int handle) { return _close(handle) == 0 ? 0 : -1; }

uint32_t SystemHost::local_seconds_since_midnight() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return uint32_t(now.wHour * 3600 + now.wMinute * 60 + now.wSecond);
}

void SystemHost::exit(int status) { ExitProcess(UINT(status)); }

}  // namespace host
