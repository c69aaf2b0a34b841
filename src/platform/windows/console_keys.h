// The keyboard on the Windows console: key events read with
// ReadConsoleInputW carry the key's real scan code, which becomes the
// keystroke a PC's BIOS would have put in its buffer (scan code high,
// character low) with the shift flags held. Ctrl-C is a key as on the PC;
// Ctrl-Break reaches the program as a break through the control handler.
#ifndef TARVIK_PLATFORM_WINDOWS_CONSOLE_KEYS_H
#define TARVIK_PLATFORM_WINDOWS_CONSOLE_KEYS_H

#include <windows.h>

#include <deque>

#include "platform/common/key_decoder.h"
#include "platform/model/backends.h"

namespace win {

// The keystroke of one key-down event; false for keys that give none (Shift,
// Ctrl, Alt and the lock keys alone, Ctrl-Break, characters the PC's
// character set does not have).
bool pc_keystroke(uint16_t scan_code, uint16_t virtual_key, wchar_t character, uint32_t control_state,
                  host::KeyEvent* key);

class ConsoleKeys : public pc::KeyBackend {
 public:
  explicit ConsoleKeys(HANDLE input) : input_(input) {}

  bool poll(uint16_t* keystroke, uint8_t* shift_flags) override;
  pc::WaitHandle wait_handle() override { return reinterpret_cast<pc::WaitHandle>(input_); }
  uint64_t next_event_ns() override { return waiting_.empty() ? pc::NEVER : 0; }

  // The console's size changed since the last call (a window resized).
  bool take_resized();

 private:
  void read_events();

  HANDLE input_;
  std::deque<host::KeyEvent> waiting_;
  bool resized_ = false;
};

}  // namespace win

#endif
