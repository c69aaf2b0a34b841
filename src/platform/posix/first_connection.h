// The wait for a network port's first connection. Bytes written while a
// line is not connected are lost, so a boot begun on a port whose server is
// not up yet would wake nothing: the program waits here when it opens such
// a line, with the status line (or standard error) saying so, until the
// connection is made. F1, Alt-1 and Ctrl-C typed meanwhile, and SIGINT,
// SIGTERM and SIGHUP, end the program instead.
#ifndef TARVIK_PLATFORM_HOST_FIRST_CONNECTION_H
#define TARVIK_PLATFORM_HOST_FIRST_CONNECTION_H

#include "platform/posix/monotonic_clock.h"
#include "platform/common/net_serial.h"

namespace host {

struct FirstConnectionWait {
  MonotonicClock* clock = nullptr;
  int key_fd = -1;           // the terminal's keys; -1 without them
  void (*show)() = nullptr;  // draws the screen and its status line, if any
};

// Returns once the line is connected, or with the machine asked to end
// the program at its next call.
void wait_for_first_connection(NetSerial& line, const FirstConnectionWait& how);

// True when a typed keystroke asks to leave while nothing else can be done:
// F1, Alt-1 or Ctrl-C.
bool keystroke_leaves(uint16_t keystroke);

}  // namespace host

#endif
