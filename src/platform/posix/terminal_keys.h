// The keyboard: bytes typed at the host terminal (stdin) decoded into PC
// keystrokes. The end of the terminal (EOF or an error on stdin) ends the
// program cleanly.
#ifndef TARVIK_PLATFORM_POSIX_TERMINAL_KEYS_H
#define TARVIK_PLATFORM_POSIX_TERMINAL_KEYS_H

#include "platform/common/key_decoder.h"
#include "platform/model/backends.h"

namespace posix {

class TerminalKeys : public pc::KeyBackend {
 public:
  explicit TerminalKeys(int fd) : fd_(fd) {}

  bool poll(uint16_t* keystroke, uint8_t* shift_flags) override;
  pc::WaitHandle wait_handle() override { return gone_ ? pc::NO_WAIT_HANDLE : fd_; }
  uint64_t next_event_ns() override;

  // The clock saw a hang-up on the descriptor.
  void on_trouble(int fd);

 private:
  void terminal_gone();

  int fd_;
  bool gone_ = false;
  host::KeyDecoder decoder_;
};

}  // namespace posix

#endif
