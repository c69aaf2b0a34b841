// The screen emulator: a small control set (control characters, ESC + one
// byte, ESC = row column) drawn through the video BIOS.
#ifndef TARVIK_CONSOLE_SCREEN_H
#define TARVIK_CONSOLE_SCREEN_H

#include <stdint.h>

enum ParseState : uint8_t { PARSE_NORMAL, PARSE_ESCAPE, PARSE_ADDRESS_ROW, PARSE_ADDRESS_COLUMN };

// A row and column on the screen, 0-based.
struct ScreenPosition {
  uint8_t row;
  uint8_t col;
};

struct ScreenState {
  uint8_t parse_state;
  uint8_t video_mode;
  uint8_t last_col;
  uint8_t last_row;
  uint8_t cursor_col;
  uint8_t cursor_row;
  ScreenPosition saved_cursor;  // ESC j keeps the cursor here, ESC k goes back
  uint8_t reverse;
  uint8_t underline;
  uint8_t wrap;
  uint8_t cursor_visible;
  uint8_t cursor_start;
  uint8_t cursor_end;
  uint8_t attribute;
  uint8_t page;
};
extern ScreenState screen_state;

void screen_init();
void screen_reset();
void con_putc(uint8_t byte);

void screen_load_defaults();

#endif
