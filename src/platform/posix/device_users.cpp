#include "platform/posix/device_users.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace posix {
namespace {

// The terminal number of /proc/<pid>/stat, as the kernel encodes it.
unsigned long tty_number(dev_t rdev) {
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
    if (fd->d_name[0] == '.' || stat(link.c_str(), &target) != 0) continue;
    found = S_ISCHR(target.st_mode) && target.st_rdev == rdev;
  }
  closedir(fds);
  return found;
}

// The terminal number field (the seventh) of a process's stat file, read
// through the open /proc folder: only its start, which holds that field
// (the name in parentheses may hold blanks and parentheses; the fields
// after it do not).
unsigned long terminal_of(int proc, const char* pid) {
  char stat_path[32];
  std::snprintf(stat_path, sizeof stat_path, "%s/stat", pid);
  int fd = openat(proc, stat_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[160];
  ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length <= 0) return 0;
  text[length] = '\0';
  const char* after_name = std::strrchr(text, ')');
  unsigned long number = 0;
  if (!after_name || std::sscanf(after_name + 1, " %*c %*d %*d %*d %lu", &number) != 1) return 0;
  return number;
}

bool controlled_by(const char* pid, dev_t rdev) {
  unsigned long number = terminal_of(AT_FDCWD, (std::string("/proc/") + pid).c_str());
  return number != 0 && number == tty_number(rdev);
}

// The first other process for which matches(proc, pid) holds, named; proc is
// the open /proc folder and pid the process's entry in it.
template <typename Match>
std::string first_process(Match matches) {
  DIR* proc = opendir("/proc");
  if (!proc) return "";
  std::string found;
  pid_t self = getpid();
  while (found.empty()) {
    dirent* entry = readdir(proc);
    if (!entry) break;
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    if (matches(dirfd(proc), entry->d_name)) found = named(pid);
  }
  closedir(proc);
  return found;
}

std::string process_with(dev_t rdev) {
  return first_process([rdev](int, const char* pid) {
    return has_open(pid, rdev) || controlled_by(pid, rdev);
  });
}

}  // namespace

std::string device_user(dev_t rdev, dev_t dev, ino_t ino) {
  std::string holder = lock_holder(dev, ino);
  return holder.empty() ? process_with(rdev) : holder;
}

std::string device_holder(const std::string& path) {
  struct stat device;
  if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return "";
  return device_user(device.st_rdev, device.st_dev, device.st_ino);
}

std::string controlling_process(dev_t rdev) {
  unsigned long wanted = tty_number(rdev);
  return first_process([wanted](int proc, const char* pid) { return terminal_of(proc, pid) == wanted; });
}

namespace {

// The child of is_session_terminal: a new session that tries to take the
// terminal as its own (exit 0: it could, 1: a session has it). It runs
// with every signal blocked: giving the terminal back sends its foreground
// group, this child, SIGHUP and SIGCONT, and a handler of the program's
// run here would change the program's own state.
int try_to_take(void* fd) {
  if (setsid() < 0) _exit(2);
  if (ioctl(*static_cast<int*>(fd), TIOCSCTTY, 0) != 0) _exit(errno == EPERM ? 1 : 2);
  ioctl(*static_cast<int*>(fd), TIOCNOTTY);
  _exit(0);
}

}  // namespace

bool is_session_terminal(int fd, dev_t rdev) {
  // The child shares this program's memory until it ends (as vfork), and
  // its descriptors, folders and signal handlers, so nothing is copied for
  // it; it makes only system calls.
  alignas(16) static char stack[16384];
  int shared_fd = fd;
  sigset_t all, kept;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, &kept);
  // The child runs on the processor this program leaves while it waits:
  // placed on another one, it waited behind that one's work, milliseconds
  // on a busy machine, before the first screen.
  cpu_set_t allowed, here;
  int cpu = sched_getcpu();
  bool pinned = cpu >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0;
  if (pinned) {
    CPU_ZERO(&here);
    CPU_SET(cpu, &here);
    pinned = sched_setaffinity(0, sizeof here, &here) == 0;
  }
  pid_t child = clone(try_to_take, stack + sizeof stack, CLONE_VM | CLONE_VFORK | CLONE_FILES | CLONE_FS | CLONE_SIGHAND | SIGCHLD, &shared_fd);
  if (pinned) sched_setaffinity(0, sizeof allowed, &allowed);
  sigprocmask(SIG_SETMASK, &kept, nullptr);
  int status = 0;
  if (child > 0) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return true;
  }
  return !controlling_process(rdev).empty();  // the kernel did not say: look
}

bool is_pty_slave(dev_t rdev) {
  // Unix98 pty slaves have the majors 136 to 143.
  return major(rdev) >= 136 && major(rdev) <= 143;
}

bool is_own_terminal(int fd, dev_t rdev) {
  if (rdev == makedev(5, 0)) return true;  // /dev/tty
  for (int standard_fd = 0; standard_fd <= 2; ++standard_fd) {
    struct stat standard;
    if (fstat(standard_fd, &standard) == 0 && S_ISCHR(standard.st_mode) && standard.st_rdev == rdev)
      return true;
  }
  // Only the session's own controlling terminal tells its session: asked of
  // the kernel, not read from /proc (a fresh process's first read of its
  // own stat took 45 to 100 us before the first screen).
  return tcgetsid(fd) >= 0;
}

}  // namespace posix
