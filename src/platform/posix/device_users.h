// Who else uses a serial device, found in /proc: the program holding its
// lock, another program that has it open, a session whose controlling
// terminal it is. Looked up only when it matters (the lock failed, a pty,
// a lost device's name taken up again), since a look through every process
// costs time that grows with their number.
#ifndef TARVIK_PLATFORM_POSIX_DEVICE_USERS_H
#define TARVIK_PLATFORM_POSIX_DEVICE_USERS_H

#include <sys/types.h>

#include <string>

namespace posix {

// "pid 1234 (minicom)" for a process other than this one that uses the
// character device rdev (the inode dev:ino holds its lock), the holder of
// the lock first; "" when none can be found.
std::string device_user(dev_t rdev, dev_t dev, ino_t ino);
std::string device_holder(const std::string& path);

// "pid 1234 (bash)" for a process other than this one whose controlling
// terminal is rdev (a shell in a terminal window, a login); "" when there
// is none. Only the terminal field of each process's stat is read.
std::string controlling_process(dev_t rdev);

// Whether the terminal open at fd is some session's controlling terminal
// (this program's included). Asked of the kernel itself, at the cost of one
// short-lived child whatever the number of processes: a new session may
// take a terminal as its own only when no session has it, and gives it
// back at once. Falls back to controlling_process when no child can start.
bool is_session_terminal(int fd, dev_t rdev);

// A pseudo-terminal's slave: a terminal window's device as much as the far
// end of a virtual cable or a simulated board.
bool is_pty_slave(dev_t rdev);

// The device open at fd is this program's own terminal: standard input,
// output or error, or the controlling terminal (/dev/tty, or the device
// itself when it is this session's).
bool is_own_terminal(int fd, dev_t rdev);

}  // namespace posix

#endif
