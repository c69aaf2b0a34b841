// Who else uses a serial device, found in /proc: the program holding its
// lock, another program that has it open, a session whose controlling
// terminal it is. A lost device is taken up again only when it is free, so
// that a name handed on to someone else's terminal is never read.
#ifndef TARVIK_PLATFORM_HOST_DEVICE_USERS_H
#define TARVIK_PLATFORM_HOST_DEVICE_USERS_H

#include <sys/types.h>

#include <string>

namespace host {

// "pid 1234 (minicom)" for a process other than this one that uses the
// character device rdev (the inode dev:ino holds its lock), the holder of
// the lock first; "" when none can be found.
std::string device_user(dev_t rdev, dev_t dev, ino_t ino);
std::string device_holder(const std::string& path);

// A pseudo-terminal's slave: a terminal window's device as much as a
// simulated board's.
bool is_pty_slave(dev_t rdev);

// The device is this program's own terminal: standard input, output or
// error, or the controlling terminal (/dev/tty).
bool is_own_terminal(dev_t rdev);

}  // namespace host

#endif
