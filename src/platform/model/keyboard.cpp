// The BIOS keyboard buffer and its services, and DOS's console line input.
#include "platform/model/model.h"

namespace pc::model {

[[gnu::hot]] void Keyboard::push(const Keystroke& key) {
  Machine& m = machine();
  // A full buffer loses the new key and keeps the older ones; pull_keys stops polling before this
  // point, so keys it has not fetched stay with the host.
  if (count == KEY_BUFFER_SIZE) {
    if (m.display != nullptr) m.display->bell();  // the BIOS beeps and drops the key
    return;
  }
  // The slot after the newest key, wrapped: with head on the last slot and one key waiting, the
  // new key goes to slot 0.
  buffer[(head + count) % KEY_BUFFER_SIZE] = key;
  ++count;
  ++m.events;
}

// The caller must have checked that count is above zero: popping an empty buffer would wrap or
// underflow the count. The shift flags change here, not in push, so they match the key last read.
[[gnu::hot]] Keystroke Keyboard::pop() {
  Keystroke key = buffer[head];
  head = (head + 1) % KEY_BUFFER_SIZE;
  --count;
  shift_flags = key.shift_flags;
  ++machine().events;
  return key;
}

}  // namespace pc::model

using namespace pc::model;

namespace {

constexpr uint16_t CTRL_BREAK_READ = 0xFFFF;

uint16_t as_read(uint16_t code) { return code == 0 ? CTRL_BREAK_READ : code; }

// Waits for a keystroke, servicing the devices and interrupts meanwhile.
[[gnu::hot]] Keystroke wait_for_key() {
  Keyboard& keyboard = machine().keyboard;
  for (;;) {
    enter(Call::device_poll);
    pull_keys();
    if (keyboard.count > 0) return keyboard.pop();
  }
}

// The line editor draws at the displayed cursor and keeps the cell's colour.
void echo_at_cursor(uint8_t character) {
  Screen& s = machine().screen;
  s.at(s.cursor_row, s.cursor_column).character = character;
  s.changed();
}

void cursor_back() {
  Screen& s = machine().screen;
  if (s.cursor_column > 0) {
    --s.cursor_column;
  } else if (s.cursor_row > 0) {
    --s.cursor_row;
    // Undoes the wrap that dos_read_line makes at the right edge; at the top left corner the
    // cursor stays put.
    s.cursor_column = s.columns - 1;
  }
  s.changed();
}

void erase_last() {
  cursor_back();
  echo_at_cursor(' ');
}

}  // namespace

[[gnu::hot]] uint16_t bios_key_read() {
  enter(Call::activity);
  return as_read(wait_for_key().code);
}

[[gnu::hot]] uint8_t bios_key_status(uint16_t* keystroke) {
  enter(Call::device_poll);
  Machine& m = machine();
  // The host is polled only when a turn has marked keys as due, so a program spinning on this call
  // does not poll it each time.
  if (m.keys_due) {
    m.keys_due = false;
    pull_keys();
  }
  const Keyboard& keyboard = m.keyboard;
  if (keyboard.count == 0) return 0;
  // The key is only peeked at and stays buffered for bios_key_read.
  if (keystroke != nullptr) *keystroke = as_read(keyboard.buffer[keyboard.head].code);
  return 1;
}

[[gnu::hot]] uint8_t bios_key_shift_flags() {
  enter(Call::neutral);
  return machine().keyboard.shift_flags;
}

size_t dos_read_line(char* buffer, size_t size) {
  enter(Call::activity);
  if (buffer == nullptr || size == 0) return 0;
  size_t length = 0;
  for (;;) {
    // Takes the raw code, not as_read's: 0xFFFF would put a 0xFF character in the line.
    uint8_t character = uint8_t(wait_for_key().code & 0xFF);
    if (character == 0x0D) break;
    if (character == 0x00) continue;  // extended keys and Ctrl-Break
    if (character == 0x08) {
      if (length > 0) {
        --length;
        erase_last();
      }
      continue;
    }
    if (character == 0x1B) {
      for (; length > 0; --length) erase_last();
      continue;
    }
    // One byte stays free for the terminator: a size of 8 takes 7 characters, then beeps until
    // Enter or an erasing key.
    if (length + 1 >= size) {
      if (machine().display != nullptr) machine().display->bell();
      continue;
    }
    buffer[length++] = char(character);
    echo_at_cursor(character);
    Screen& s = machine().screen;
    if (++s.cursor_column >= s.columns) {
      s.cursor_column = 0;
      s.teletype(0x0A);
    }
  }
  buffer[length] = 0;
  return length;
}
