#include "platform/posix/device_permission.h"

#include <grp.h>
#include <pwd.h>

namespace posix {
namespace {

constexpr mode_t READ_WRITE_GROUP = S_IRGRP | S_IWGRP;
constexpr mode_t READ_WRITE_OWNER = S_IRUSR | S_IWUSR;

std::string group_name(gid_t gid) {
  const group* found = getgrgid(gid);
  return found ? found->gr_name : std::to_string(gid);
}

std::string user_name(uid_t uid) {
  const passwd* found = getpwuid(uid);
  return found ? found->pw_name : std::to_string(uid);
}

}  // namespace

std::string permission_text(const struct stat& device) {
  // A group that may read and write it (dialout on Debian, uucp elsewhere,
  // plugdev for some adapters) is the usual way in.
  if ((device.st_mode & READ_WRITE_GROUP) == READ_WRITE_GROUP && device.st_gid != 0)
    return "permission denied: sudo usermod -aG " + group_name(device.st_gid) + " $USER; log in again";
  if ((device.st_mode & READ_WRITE_OWNER) == READ_WRITE_OWNER && device.st_uid != 0)
    return "permission denied: only " + user_name(device.st_uid) + " and root may open it";
  return "permission denied: only root may open it";
}

}  // namespace posix
