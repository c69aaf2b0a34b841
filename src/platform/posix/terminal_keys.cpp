/*
 * Turns bytes read from a terminal descriptor into keystrokes, at most one for each poll; the
 * decoder holds the rest. Once the descriptor ends or fails, the program is asked to exit and
 * reading stops, but keys already held still come out.
 */
#include "platform/posix/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/monotonic_clock.h"
#include "platform/model/machine.h"

namespace posix {

[[gnu::hot]] bool TerminalKeys::poll(uint16_t* keystroke, uint8_t* shift_flags) {
  uint64_t now = host::monotonic_ns();
  // The wait that has just ended may have seen the terminal's input (or
  // seen none come): then it is read (or left) without asking again.
  InputSeen seen = gone_ || decoder_.room() == 0 ? InputSeen::none : input_seen(fd_, now);
  short events = seen == InputSeen::ready ? POLLIN : 0;
  if (seen == InputSeen::unknown) {
    pollfd p = {fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1) events = p.revents;
  }
  if (events & POLLIN) {
    // Above 0 here: a full decoder skips the read, since a read of 0 bytes would pass for the end
    // of the terminal.
    size_t room = decoder_.room();
    ssize_t n = ::read(fd_, decoder_.space(), room);
    input_taken(fd_, n < static_cast<ssize_t>(room), now);
    if (n > 0) {
      decoder_.took(static_cast<size_t>(n), now);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      terminal_gone();
    }
  } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
    // Reached only without POLLIN: a hang-up with bytes still waiting reads them first.
    terminal_gone();
  }
  host::KeyEvent key;
  if (!decoder_.next(&key, now)) return false;
  *keystroke = key.keystroke;
  *shift_flags = key.shift_flags;
  return true;
}

[[gnu::hot]] uint64_t TerminalKeys::next_event_ns() { return decoder_.deadline_ns(); }

void TerminalKeys::on_trouble(int fd) {
  // The gone_ test keeps the exit from being requested twice.
  if (fd == fd_ && !gone_) terminal_gone();
}

void TerminalKeys::terminal_gone() {
  gone_ = true;
  pc::machine_request_exit();
}

}  // namespace posix
