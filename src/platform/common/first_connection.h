// The wait for a network port's first connection. Bytes written while a
// line is not connected are lost, so a boot begun on a port whose server is
// not up yet would wake nothing: the program waits here when it opens such
// a line, with the status line (or standard error) saying so, until the
// connection is made. F1, Alt-1 and Ctrl-C typed meanwhile, and the host's
// ways of ending a program (signals, a console's break), end it instead.
// Each host hands in its clock and how it reads keys.
#ifndef TARVIK_PLATFORM_COMMON_FIRST_CONNECTION_H
#define TARVIK_PLATFORM_COMMON_FIRST_CONNECTION_H

#include "platform/common/net_serial.h"
#include "platform/model/backends.h"

namespace host {

struct FirstConnectionWait {
  pc::ClockBackend* clock = nullptr;
  pc::WaitHandle keys = pc::NO_WAIT_HANDLE;  // the terminal's keys, if read
  bool (*keys_leave)() = nullptr;            // reads the keys typed; true for one that leaves
  uint64_t (*keys_due_ns)() = nullptr;       // when the key reader must look again
  bool (*asked_to_end)() = nullptr;          // a signal or a break asked to end
  void (*show)() = nullptr;                  // draws the screen and its status line, if any
};

// Returns once the line is connected, or with the machine asked to end
// the program at its next call.
void wait_for_first_connection(NetSerial& line, const FirstConnectionWait& how);

// True when a typed keystroke asks to leave while nothing else can be done:
// F1, Alt-1 or Ctrl-C.
bool keystroke_leaves(uint16_t keystroke);

}  // namespace host

#endif
