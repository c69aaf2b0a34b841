/*
 * Finds another process that uses a serial device by reading /proc and comparing device numbers.
 * device_user asks the kernel's lock table first and walks the processes only when no lock holder
 * turns up. An empty string stands for "nobody found", so a process whose entries cannot be read
 * is passed over. Nothing is cached: an answer describes the moment of the call.
 */
#include "platform/host/device_users.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

// The terminal number of /proc/<pid>/stat, as the kernel encodes it.
unsigned long tty_number(dev_t rdev) {
  // The minor number is split around the major: its low 8 bits stay at the bottom and the rest
  // moves up by 12. Major 188 with minor 300 (0x12C) gives 0x2C | 0xBC00 | 0x100000 = 0x10BC2C.
  unsigned long major_number = major(rdev), minor_number = minor(rdev);
  return (minor_number & 0xff) | (major_number << 8) | ((minor_number & ~0xfful) << 12);
}

std::string named(long pid) {
  char comm[64] = "";
  std::string comm_path = "/proc/" + std::to_string(pid) + "/comm";
  if (FILE* f = std::fopen(comm_path.c_str(), "r")) {
    if (std::fgets(comm, sizeof comm, f)) comm[std::strcspn(comm, "\n")] = '\0';
    std::fclose(f);
  } else {
    // The empty result makes the callers' loops go on searching, so a process that ended meanwhile
    // is not reported.
    return "";  // gone
  }
  return "pid " + std::to_string(pid) + (comm[0] ? std::string(" (") + comm + ")" : "");
}

// The process holding a whole-file lock on the inode dev:ino.
std::string lock_holder(dev_t dev, ino_t ino) {
  FILE* locks = std::fopen("/proc/locks", "r");
  if (!locks) return "";
  std::string found;
  char line[256];
  while (found.empty() && std::fgets(line, sizeof line, locks)) {
    char kind[16], mode[16], access[16];
    long pid;
    unsigned major_number, minor_number;
    unsigned long inode;
    // "1: FLOCK  ADVISORY  WRITE 4242 00:1e:3 0 EOF"; waiters ("1: -> ...") do not hold it.
    if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid,
                    &major_number, &minor_number, &inode) != 7)
      continue;
    // This program's own lock must not count, or it would find its own device busy.
    if (makedev(major_number, minor_number) != dev || inode != ino || pid == getpid()) continue;
    found = named(pid);
  }
  std::fclose(locks);
  return found;
}

bool has_open(const char* pid, dev_t rdev) {
  std::string fd_dir = std::string("/proc/") + pid + "/fd";
  DIR* fds = opendir(fd_dir.c_str());
  if (!fds) return false;
  bool found = false;
  while (!found) {
    dirent* fd = readdir(fds);
    if (!fd) break;
    struct stat target;
    std::string link = fd_dir + "/" + fd->d_name;
    // stat follows the link in the fd folder, so target describes the opened device itself and any
    // path name for it matches.
    if (fd->d_name[0] == '.' || stat(link.c_str(), &target) != 0) continue;
    found = S_ISCHR(target.st_mode) && target.st_rdev == rdev;
  }
  closedir(fds);
  return found;
}

// The terminal number field (the seventh) of /proc/<pid>/stat.
bool controlled_by(const char* pid, dev_t rdev) {
  std::string stat_path = std::string("/proc/") + pid + "/stat";
  FILE* f = std::fopen(stat_path.c_str(), "r");
  if (!f) return false;
  char text[512];
  size_t length = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[length] = '\0';
  // Searching from the right also copes with a ")" inside the name; counting fields from the start
  // would not.
  const char* after_name = std::strrchr(text, ')');  // the name may hold blanks
  unsigned long number = 0;
  return after_name && std::sscanf(after_name + 1, " %*c %*d %*d %*d %lu", &number) == 1 &&
         number != 0 && number == tty_number(rdev);
}

std::string process_with(dev_t rdev) {
  DIR* proc = opendir("/proc");
  if (!proc) return "";
  std::string found;
  pid_t self = getpid();
  while (found.empty()) {
    dirent* entry = readdir(proc);
    if (!entry) break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Entries such as "self" or "meminfo" leave end short of the terminator and are skipped.
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    if (has_open(entry->d_name, rdev) || controlled_by(entry->d_name, rdev)) found = named(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace

std::string device_user(dev_t rdev, dev_t dev, ino_t ino) {
  std::string holder = lock_holder(dev, ino);
  return holder.empty() ? process_with(rdev) : holder;
}

// A path that is missing or is no character device gives "", the same answer as a free device.
std::string device_holder(const std::string& path) {
  struct stat device;
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return "";
  return device_user(device.st_rdev, device.st_dev, device.st_ino);
}

bool is_pty_slave(dev_t rdev) {
  // Unix98 pty slaves have the majors 136 to 143.
  return major(rdev) >= 136 && major(rdev) <= 143;
}

bool is_own_terminal(dev_t rdev) {
  // /dev/tty has a number of its own, which would match neither the standard descriptors nor the
  // stat field.
  if (rdev == makedev(5, 0)) return true;  // /dev/tty
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat standard;
    if (fstat(fd, &standard) == 0 && S_ISCHR(standard.st_mode) && standard.st_rdev == rdev)
      return true;
  }
  return controlled_by("self", rdev);
}

}  // namespace host
