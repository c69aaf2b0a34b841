// The standard output stream (DOS's handle 1) and console line input.
#include <stdint.h>

#include "platform/dos/real_mode.h"
#include "platform/platform.h"

// Function 40h on handle 1: DOS's console driver draws it, tabs and all, or
// it goes where the standard output was redirected.
void dos_write_stdout(const char* text, size_t count) {
  if (text == 0) return;
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = uint16_t(count);
  r.dx = dos::offset_of(text);
  dos::dos_call(r);
}

namespace {

constexpr uint8_t BELL = 0x07;
constexpr uint8_t BACKSPACE = 0x08;
constexpr uint8_t ENTER = 0x0D;
constexpr uint8_t ESCAPE = 0x1B;
constexpr uint16_t CTRL_BREAK_READ = 0xFFFF;

struct Cursor {
  uint8_t row;
  uint8_t column;
};

Cursor cursor_now() {
  Cursor at;
  video_get_cursor(0, &at.row, &at.column, 0, 0);
  return at;
}

// The line editor draws at the cursor and keeps the cell's colour
// (INT 10h function 0Ah).
void echo_at_cursor(uint8_t character) {
  dos::Registers r;
  r.ax = uint16_t(0x0A00 | character);
  r.bx = 0x0000;
  r.cx = 1;
  dos::interrupt_call<0x10>(r);
}

void cursor_back() {
  Cursor at = cursor_now();
  uint8_t columns = video_get_mode().columns;
  if (at.column > 0) {
    video_set_cursor(0, at.row, uint8_t(at.column - 1));
  } else if (at.row > 0) {
    video_set_cursor(0, uint8_t(at.row - 1), uint8_t(columns - 1));
  }
}

void erase_last() {
  cursor_back();
  echo_at_cursor(' ');
}

void cursor_forward() {
  Cursor at = cursor_now();
  uint8_t columns = video_get_mode().columns;
  if (at.column + 1 < columns) {
    video_set_cursor(0, at.row, uint8_t(at.column + 1));
  } else {
    video_set_cursor(0, at.row, 0);
    video_teletype('\n', 0, 0);  // the next row, scrolling at the bottom
  }
}

}  // namespace

// The keys come from the BIOS, as everywhere else in the program, and the
// editing is that of DOS's buffered input: backspace takes the last
// character back, Escape the whole line, a full line beeps.
size_t dos_read_line(char* buffer, size_t size) {
  if (buffer == 0 || size == 0) return 0;
  size_t length = 0;
  for (;;) {
    uint16_t keystroke = bios_key_read();
    if (keystroke == CTRL_BREAK_READ) continue;
    uint8_t character = uint8_t(keystroke & 0xFF);
    if (character == ENTER) break;
    if (character == 0x00) continue;  // an extended key
    if (character == BACKSPACE) {
      if (length > 0) {
        length--;
        erase_last();
      }
      continue;
    }
    if (character == ESCAPE) {
      for (; length > 0; length--) erase_last();
      continue;
    }
    if (length + 1 >= size) {
      video_teletype(BELL, 0, 0);
      continue;
    }
    buffer[length++] = char(character);
    echo_at_cursor(character);
    cursor_forward();
  }
  buffer[length] = 0;
  return length;
}
