// The advice for a device the user may not open names the group that may,
// or says that only its owner or root may.
#include "platform/posix/device_permission.h"
#include "platform/common/status_line.h"

#include <grp.h>
#include <pwd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

struct stat device(mode_t mode, uid_t uid, gid_t gid) {
  struct stat found {};
  found.st_mode = S_IFCHR | mode;
  found.st_uid = uid;
  found.st_gid = gid;
  return found;
}

TEST(DevicePermission, NamesTheGroupThatMayOpenItOrWhoMay) {
  // getgrnam's answer lives only until the next call.
  const group* found = getgrnam("dialout");
  ASSERT_TRUE(found) << "the test names Debian's groups and users";
  const gid_t dialout = found->gr_gid;
  found = getgrnam("uucp");
  ASSERT_TRUE(found);
  const gid_t uucp = found->gr_gid;
  const passwd* user = getpwnam("nobody");
  ASSERT_TRUE(user);
  const uid_t nobody = user->pw_uid;
  struct Case {
    struct stat device;
    std::string text;
  } cases[] = {
      {device(0660, 0, dialout), "permission denied: sudo usermod -aG dialout $USER; log in again"},
      {device(0660, 0, uucp), "permission denied: sudo usermod -aG uucp $USER; log in again"},
      {device(0660, 0, 54321), "permission denied: sudo usermod -aG 54321 $USER; log in again"},
      // tty's group may only write (a terminal's 620): no way in through it.
      {device(0620, nobody, 5), "permission denied: only nobody and root may open it"},
      {device(0600, 0, dialout), "permission denied: only root may open it"},
      {device(0660, 0, 0), "permission denied: only root may open it"},
      {device(0000, nobody, dialout), "permission denied: only root may open it"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::permission_text(c.device), c.text) << std::oct << c.device.st_mode;
    host::StatusParts parts;
    parts.port = "COM1";
    parts.state = c.text;
    parts.device = "/dev/ttyUSB0";
    EXPECT_NE(host::status_line(parts, 80).find(c.text + "  "), std::string::npos)
        << "whole on an 80-column status line, before how to leave";
  }
}

}  // namespace
