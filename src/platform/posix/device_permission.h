// What to do about a device the user may not open: join the group that may
// use it, or know that only its owner or root may.
#ifndef TARVIK_PLATFORM_POSIX_DEVICE_PERMISSION_H
#define TARVIK_PLATFORM_POSIX_DEVICE_PERMISSION_H

#include <sys/stat.h>

#include <string>

namespace posix {

// "permission denied: ..." for the device as stat found it; short enough
// to stand whole on the status line.
std::string permission_text(const struct stat& device);

}  // namespace posix

#endif
