// What the DOS services' host does alike on every host system.
#include "platform/common/system_host.h"

#include <fcntl.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// The first in byte order of the names that match without regard to case
// and fit, so that the choice does not depend on the disk.
struct Choice : NameSeen {
  Choice(const char* name, char* found, size_t size) : name(name), found(found), size(size) {}
  void seen(const char* entry) override {
    if (strcasecmp(entry, name) != 0 || std::strlen(entry) >= size) return;
    if (!any || std::strcmp(entry, found) < 0) std::strcpy(found, entry);
    any = true;
  }
  const char* name;
  char* found;
  size_t size;
  bool any = false;
};

}  // namespace

bool SystemHost::find_ignoring_case(const char* directory, const char* name, char* found, size_t size) {
  Choice choice(name, found, size);
  return each_name(directory, choice) && choice.any;
}

int SystemHost::file_open(const char* path, char mode) {
  if (mode == 'r') return open_file(path, O_RDONLY);
  if (mode == 'w') return open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (mode == 'a') return open_file(path, O_WRONLY | O_CREAT | O_APPEND);
  return -1;
}

ptrdiff_t SystemHost::file_write(int handle, const uint8_t* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    ptrdiff_t n = write_some(handle, data + done, count - done);
    if (n <= 0) return done > 0 ? ptrdiff_t(done) : -1;
    done += size_t(n);
  }
  return ptrdiff_t(done);
}

const char* SystemHost::getenv(const char* name) { return std::getenv(name); }

}  // namespace host
