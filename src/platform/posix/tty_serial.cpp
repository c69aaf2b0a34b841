#include "platform/posix/tty_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/device_permission.h"
#include "platform/posix/device_users.h"
#include "platform/posix/host_signals.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/serial_speed.h"

namespace posix {

TtySerial::TtySerial(int com, const std::string& path) : host::DeviceLine(com), path_(path) {}

TtySerial::~TtySerial() { restore(); }

bool TtySerial::open_now(std::string* reason, bool reopening) {
  int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *reason = open_failure_text(errno, path_);
    return false;
  }
  struct stat device;
  if (!isatty(fd) || fstat(fd, &device) != 0) {
    ::close(fd);
    *reason = "not a serial device";
    return false;
  }
  if (is_own_terminal(fd, device.st_rdev)) {
    ::close(fd);
    *reason = "this is the program's own terminal";
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    ::close(fd);
    *reason = open_failure_text(error == EWOULDBLOCK ? EBUSY : error, path_);
    return false;
  }
  // A pty is a terminal window's device as much as the far end of a
  // virtual cable, whose program holds it open: it is refused only as some
  // session's terminal, from the first open. Another device whose name came
  // back after a loss may now be someone else's.
  std::string user;
  if (is_pty_slave(device.st_rdev)) {
    if (is_session_terminal(fd, device.st_rdev)) {
      user = controlling_process(device.st_rdev);
      user = (user.empty() ? "another session" : user) + " as its terminal";
    }
  } else if (reopening) {
    user = device_user(device.st_rdev, device.st_dev, device.st_ino);
  }
  if (!user.empty()) {
    ::close(fd);
    *reason = "busy: in use by " + user;
    return false;
  }
  termios found;
  if (tcgetattr(fd, &found) != 0) {
    *reason = open_failure_text(errno, path_);
    ::close(fd);
    return false;
  }
  ioctl(fd, TIOCEXCL);
  saved_ = found;
  have_saved_modem_ = ioctl(fd, TIOCMGET, &saved_modem_) == 0;
  fd_ = fd;
  is_pty_ = is_pty_slave(device.st_rdev);
  crash_restore_add(fd_, saved_);
  write_blocked_ = false;
  apply_line();
  if (modem_given()) apply_modem();
  tcflush(fd_, TCIFLUSH);  // what arrived before the port was opened
  return true;
}

void TtySerial::apply_line() {
  termios line = saved_;
  cfmakeraw(&line);
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  line.c_cflag |= CS8 | CLOCAL | CREAD;
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // One byte at least, so that a read with nothing there is EAGAIN and a
  // read of 0 bytes can only mean the device hung up.
  line.c_cc[VMIN] = 1;
  line.c_cc[VTIME] = 0;
  if (asked_bits() != 0) {
    LineSpeed speed = host_line_speed(asked_bits());
    cfsetispeed(&line, speed.code);
    cfsetospeed(&line, speed.code);
  }
  tcsetattr(fd_, TCSANOW, &line);
}

void TtySerial::apply_modem() {
  int on = (dtr() ? TIOCM_DTR : 0) | (rts() ? TIOCM_RTS : 0);
  int off = (TIOCM_DTR | TIOCM_RTS) & ~on;
  // A pty has no modem lines: ENOTTY or EINVAL there is expected.
  if (on) ioctl(fd_, TIOCMBIS, &on);
  if (off) ioctl(fd_, TIOCMBIC, &off);
}

[[gnu::hot]] size_t TtySerial::read(uint8_t* buffer, size_t max) {
  if (!open_or_retry() || max == 0) return 0;
  // Each read of a tty costs the kernel a few microseconds, even an empty
  // one: none is made when the wait has just seen nothing come.
  uint64_t now = host::monotonic_ns();
  if (input_seen(fd_, now) == InputSeen::none) return 0;
  ssize_t n = ::read(fd_, buffer, max);
  input_taken(fd_, n < static_cast<ssize_t>(max), now);
  if (n > 0) return static_cast<size_t>(n);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  lose();  // 0 bytes: hung up; EIO, ENXIO, ENODEV: gone
  return 0;
}

[[gnu::hot]] bool TtySerial::write(uint8_t byte) {
  if (!open_or_retry()) return true;  // dropped while the device is away
  freed_unseen_ = false;
  ssize_t n = ::write(fd_, &byte, 1);
  if (n == 1) return true;
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
    write_blocked_ = true;
    return false;
  }
  lose();
  return true;
}

size_t TtySerial::write_bytes(const uint8_t* bytes, size_t count) {
  if (!open_or_retry()) return count;  // dropped while the device is away
  freed_unseen_ = false;
  ssize_t n = ::write(fd_, bytes, count);
  if (n >= 0) {
    if (static_cast<size_t>(n) < count) write_blocked_ = true;
    return static_cast<size_t>(n);
  }
  if (errno == EAGAIN || errno == EINTR) {
    write_blocked_ = true;
    return 0;
  }
  lose();
  return count;
}

[[gnu::hot]] bool TtySerial::can_write() {
  if (fd_ < 0) return true;
  if (!write_blocked_) return true;
  pollfd p = {fd_, POLLOUT, 0};
  if (poll(&p, 1, 0) == 1) {
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      lose();
      return true;
    }
    if (p.revents & POLLOUT) {
      write_blocked_ = false;
      freed_unseen_ = true;
    }
  }
  return !write_blocked_;
}

// What the driver (and, for most adapters, the adapter) still holds to
// send. A pty always says 0 (what waits there is the other side's to
// read), so it is not asked.
[[gnu::hot]] long TtySerial::output_queued() {
  if (fd_ < 0 || is_pty_) return 0;
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

[[gnu::hot]] uint64_t TtySerial::next_event_ns() {
  if (freed_unseen_) {
    freed_unseen_ = false;
    return 0;  // at once
  }
  return host::DeviceLine::next_event_ns();
}

void TtySerial::on_trouble(int fd) {
  if (fd != fd_ || fd_ < 0) return;
  pollfd p = {fd_, POLLIN, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lose();
}

void TtySerial::close_device(bool put_back) {
  if (fd_ < 0) return;
  if (put_back) {
    // Let what the program sent last (its XOFF) leave, but never wait long
    // for it, and not at all for a line that has stopped taking bytes:
    // what is still queued then is dropped, so that the close does not
    // wait for it either.
    int queued = 0, last = 0, still = 0;
    for (int i = 0; i < 20 && still < 5; ++i) {
      if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
      still = (i > 0 && queued >= last) ? still + 1 : 0;  // 50 ms without a byte out: stopped
      last = queued;
      usleep(10000);
    }
    if (queued > 0) tcflush(fd_, TCOFLUSH);
    if (have_saved_modem_) ioctl(fd_, TIOCMSET, &saved_modem_);
    tcsetattr(fd_, TCSANOW, &saved_);
  }
  ioctl(fd_, TIOCNXCL);
  crash_restore_remove(fd_);
  ::close(fd_);  // the lock goes with it
  fd_ = -1;
  write_blocked_ = false;
}

bool TtySerial::same_device(const std::string& given) const {
  char* wanted = realpath(given.c_str(), nullptr);
  char* mine = wanted ? realpath(path_.c_str(), nullptr) : nullptr;
  bool same = mine && std::strcmp(mine, wanted) == 0;
  std::free(mine);
  std::free(wanted);
  return same;
}

std::string TtySerial::modem_lines_problem() const {
  // Unknown while the device is away: said once it is open.
  bool has_modem_lines = fd_ < 0 || have_saved_modem_;
  return has_modem_lines ? std::string() : std::string("the device has no modem lines (a pty has none)");
}

uint32_t TtySerial::line_bits() const {
  if (asked_bits() != 0) return host_line_speed(asked_bits()).bits;
  return line_speed_bits(cfgetospeed(&saved_));
}

std::string open_failure_text(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "not found";
    case EISDIR:
      // Said as a regular file is, not in the C library's words.
      return "a folder, not a serial device";
    case EACCES:
    case EPERM: {
      struct stat device;
      if (stat(path.c_str(), &device) != 0) return "permission denied";
      return permission_text(device);
    }
    case EBUSY: {
      // A holder that cannot be named runs as another user: only root can
      // look at its descriptors.
      std::string holder = device_holder(path);
      return holder.empty() ? std::string("busy: another user's program has it open (sudo fuser -v names it)")
                            : "busy: in use by " + holder;
    }
    default:
      return std::strerror(error);
  }
}

}  // namespace posix
