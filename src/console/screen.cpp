// The byte dispatch: the parser state picks the action for the next byte,
// and a control or escape byte finds its action in one table look-up.
#include "console/screen.h"

#include <stdint.h>

#include "console/screen_ops.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t DEL = 0x7F;
constexpr uint8_t ADDRESS_OFFSET = 32;  // row and column travel as value + 32

void parse_normal(uint8_t byte) {
  if (byte >= SCREEN_CONTROL_COUNT) {
    if (byte != DEL) screen_draw(byte);
    return;
  }
  ScreenAction action = screen_control_action(byte);
  if (action == SCREEN_DRAWN) {
    screen_draw(byte);
  } else {
    action();
  }
}

void parse_escape(uint8_t byte) {
  screen_state.parse_state = PARSE_NORMAL;  // the cursor address sets its own
  if (byte >= SCREEN_ESCAPE_FIRST && byte <= SCREEN_ESCAPE_LAST) screen_escape_action(byte)();
}

// The row is taken at once; the displayed cursor waits for the column.
void parse_address_row(uint8_t byte) {
  uint8_t row = uint8_t(byte - ADDRESS_OFFSET);
  screen_state.cursor_row = row > screen_state.last_row ? screen_state.last_row : row;
  screen_state.parse_state = PARSE_ADDRESS_COLUMN;
}

void parse_address_column(uint8_t byte) {
  uint8_t column = uint8_t(byte - ADDRESS_OFFSET);
  screen_state.cursor_col = column > screen_state.last_col ? screen_state.last_col : column;
  screen_state.parse_state = PARSE_NORMAL;
  screen_position();
}

typedef void (*ParseAction)(uint8_t byte);

// Indexed by ParseState.
constexpr ParseAction PARSE_ACTIONS[] = {parse_normal, parse_escape, parse_address_row,
                                         parse_address_column};

}  // namespace

void con_putc(uint8_t byte) {
  if (byte == ESC) {
    // A new sequence abandons the one in progress, and nothing else: a
    // cursor address cut off after its row keeps that row, but the shown
    // cursor stays until the next move.
    screen_state.parse_state = PARSE_ESCAPE;
    return;
  }
  PARSE_ACTIONS[screen_state.parse_state & 3](byte);
}

void screen_position() {
  video_set_cursor(screen_state.page, screen_state.cursor_row, screen_state.cursor_col);
}

void screen_draw(uint8_t byte) {
  ScreenState& s = screen_state;
  video_write_char(s.page, byte, s.attribute, 1);
  if (s.cursor_col < s.last_col) {
    ++s.cursor_col;
    screen_position();
  } else if (s.wrap) {
    s.cursor_col = 0;
    screen_line_feed();
  }
  // Without wrap the cursor stays in the last column and each further
  // character overwrites it.
}
