// Cursor movement and clearing. Steps stop at the screen's edges; only a
// line feed on the last row scrolls, and only the whole screen.
#include <stdint.h>

#include "console/screen.h"
#include "console/screen_ops.h"
#include "platform/platform.h"

namespace {

// The moves update the cursor in screen_state first, then call screen_position so that the
// displayed cursor follows. The clears go through screen_clear and leave the cursor where it is,
// except the one that also homes it.
constexpr uint8_t BLANK_WINDOW = 0;  // scroll line count that blanks the window

}  // namespace

void screen_line_feed() {
  ScreenState& s = screen_state;
  if (s.cursor_row < s.last_row) {
    ++s.cursor_row;
  } else {
    // Pulls a row beyond last_row back onto the screen; the column is kept, so a new line also
    // needs a CR.
    s.cursor_row = s.last_row;
    video_scroll_up(1, s.attribute, 0, 0, s.last_row, s.last_col);
  }
  screen_position();
}

void screen_step_up() {
  // The test keeps the unsigned row from wrapping from 0 to 255.
  if (screen_state.cursor_row > 0) --screen_state.cursor_row;
  screen_position();
}

void screen_step_down() {
  if (screen_state.cursor_row < screen_state.last_row) ++screen_state.cursor_row;
  screen_position();
}

void screen_step_left() {
  if (screen_state.cursor_col > 0) --screen_state.cursor_col;
  screen_position();
}

void screen_step_right() {
  if (screen_state.cursor_col < screen_state.last_col) ++screen_state.cursor_col;
  screen_position();
}

void screen_home() {
  screen_state.cursor_row = 0;
  screen_state.cursor_col = 0;
  screen_position();
}

void screen_clear(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  video_scroll_up(BLANK_WINDOW, screen_state.attribute, top, left, bottom, right);
}

// The cursor is shown where the clear began: after a cursor address cut off
// by ESC, ESC K clears on the new row and the cursor shows there.
void screen_clear_to_end_of_line() {
  const ScreenState& s = screen_state;
  screen_clear(s.cursor_row, s.cursor_col, s.cursor_row, s.last_col);
  screen_position();
}

void screen_clear_to_end_of_screen() {
  const ScreenState& s = screen_state;
  screen_clear_to_end_of_line();
  // On the last row, say 24, the window would run from row 25 to 24, so it is skipped.
  if (s.cursor_row < s.last_row) screen_clear(uint8_t(s.cursor_row + 1), 0, s.last_row, s.last_col);
}

void screen_clear_and_home() {
  screen_state.cursor_row = 0;
  screen_state.cursor_col = 0;
  screen_clear(0, 0, screen_state.last_row, screen_state.last_col);
  screen_position();
}
