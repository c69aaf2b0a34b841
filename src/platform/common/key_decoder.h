// Host terminal input decoded into PC keystrokes: what a PC keyboard and its
// BIOS would have put in the keyboard buffer for the same key (scan code in
// the high byte, character code in the low byte) with the shift flags held.
//
// Understands plain and UTF-8 characters, control characters, ESC-prefixed
// Alt keys and the CSI and SS3 forms of xterm, tmux, rxvt and the Linux
// console, with their modifier parameters. An ESC with nothing after it
// becomes the Esc key once ESC_WAIT_NS have passed.
#ifndef TARVIK_PLATFORM_COMMON_KEY_DECODER_H
#define TARVIK_PLATFORM_COMMON_KEY_DECODER_H

#include <cstddef>
#include <cstdint>

namespace host {

// BIOS shift-flag bits.
constexpr uint8_t SHIFT_FLAG_RIGHT = 0x01;
constexpr uint8_t SHIFT_FLAG_LEFT = 0x02;
constexpr uint8_t SHIFT_FLAG_CTRL = 0x04;
constexpr uint8_t SHIFT_FLAG_ALT = 0x08;

struct KeyEvent {
  uint16_t keystroke;  // scan code high, character low
  uint8_t shift_flags;
};

class KeyDecoder {
 public:
  static constexpr uint64_t ESC_WAIT_NS = 60'000'000;  // 60 ms
  static constexpr size_t CAPACITY = 256;

  // Room for more input bytes.
  size_t room() const { return CAPACITY - count_; }
  // Takes input bytes (at most room()); the rest is dropped.
  void feed(const uint8_t* bytes, size_t count, uint64_t now_ns);
  // Or the input is read into the decoder's own room (room() bytes from
  // space()) and then taken as it lies: no copy on a key's way.
  uint8_t* space() { return buffer_ + count_; }
  void took(size_t count, uint64_t now_ns);
  // The next whole keystroke, if one has arrived. An incomplete sequence
  // waits for its remaining bytes until ESC_WAIT_NS after the last byte.
  bool next(KeyEvent* key, uint64_t now_ns);
  // When an incomplete sequence will be settled; ~0 when none waits.
  uint64_t deadline_ns() const;

 private:
  void drop(size_t count);

  uint8_t buffer_[CAPACITY] = {};
  size_t count_ = 0;
  uint64_t last_byte_ns_ = 0;
};

// The keystroke of one ASCII character or control byte typed on its own
// (letters, digits, punctuation of a US layout, Enter, Tab, Backspace, Esc,
// the Ctrl combinations).
KeyEvent ascii_keystroke(uint8_t c);

}  // namespace host

#endif
