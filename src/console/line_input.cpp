// The dialogs' line input. It reads through key_get, as the Y/N questions
// do, so it takes first the keys the output's watch kept while the prompt
// (or the target's output before the hot key) was drawn, then the BIOS
// buffer: what was typed after a hot key goes to its dialog, in order.
#include "console/line_input.h"

#include "console/keyboard.h"
#include "console/screen.h"

namespace {

constexpr uint16_t CTRL_C = 3;
constexpr uint16_t BACKSPACE = 0x08;
constexpr uint16_t ENTER = 0x0D;
constexpr uint16_t ESC = 0x1B;
constexpr uint16_t DEL = 0x7F;
constexpr uint16_t FIRST_SHOWN = 0x20;
constexpr uint16_t LAST_ORDINARY = 0xFF;
constexpr uint8_t BEL = 0x07;

void erase_last() {
  con_putc(uint8_t(BACKSPACE));
  con_putc(' ');
  con_putc(uint8_t(BACKSPACE));
}

}  // namespace

uint16_t con_read_line(char* buffer, uint16_t size) {
  if (size == 0) return 0;
  uint16_t length = 0;
  for (;;) {
    uint16_t key = key_get();
    if (key == ENTER) break;
    if (key == CTRL_C) {
      // As Esc and Enter: the dialog sees an empty line and does nothing.
      for (; length > 0; length--) erase_last();
      break;
    }
    if (key == BACKSPACE || key == DEL) {
      if (length > 0) {
        length--;
        erase_last();
      }
    } else if (key == ESC) {
      for (; length > 0; length--) erase_last();
    } else if (key < FIRST_SHOWN || key > LAST_ORDINARY) {
      // Extended keys and other control characters are no part of a name.
    } else if (length + 1 >= size) {
      con_putc(BEL);
    } else {
      buffer[length++] = char(key);
      con_putc(uint8_t(key));
    }
  }
  buffer[length] = 0;
  return length;
}
