// The control table: one action for each byte 0x00-0x1F.
#include <stdint.h>

#include "console/screen.h"
#include "console/screen_ops.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t BEL = 0x07;
constexpr uint8_t TAB_STOP = 8;
constexpr uint8_t TAB_LAST_STOP_FROM = 72;  // from here a TAB starts a new line

void ignore() {}

void bell() { video_teletype(BEL, 0, 0); }

// Left without erasing; with wrap on, column 0 goes to the end of the row
// above (of row 0 itself on the top row).
void backspace() {
  ScreenState& s = screen_state;
  if (s.cursor_col > 0) {
    --s.cursor_col;
  } else if (s.wrap) {
    if (s.cursor_row > 0) --s.cursor_row;
    s.cursor_col = s.last_col;
  }
  screen_position();
}

// The next multiple of 8; from column 72, or where that stop would lie past
// the last column of a narrow screen, the start of the next line.
void tab() {
  ScreenState& s = screen_state;
  uint8_t next = uint8_t((s.cursor_col + TAB_STOP) & ~(TAB_STOP - 1));
  if (s.cursor_col >= TAB_LAST_STOP_FROM || next > s.last_col) {
    s.cursor_col = 0;
    screen_line_feed();
  } else {
    s.cursor_col = next;
    screen_position();
  }
}

// A video mode changed behind the emulator's back is re-established (and
// the screen cleared) before the carriage return.
void carriage_return() {
  if (video_get_mode().mode != screen_state.video_mode) screen_reset();
  screen_state.cursor_col = 0;
  screen_position();
}

void start_escape() { screen_state.parse_state = PARSE_ESCAPE; }

// SCREEN_DRAWN codes show the display's own glyph for the code.
constexpr ScreenAction CONTROL_TABLE[SCREEN_CONTROL_COUNT] = {
    ignore,                         // 0x00
    ignore,                         // 0x01
    SCREEN_DRAWN,                   // 0x02
    SCREEN_DRAWN,                   // 0x03
    SCREEN_DRAWN,                   // 0x04
    SCREEN_DRAWN,                   // 0x05
    SCREEN_DRAWN,                   // 0x06
    bell,                           // 0x07 BEL
    backspace,                      // 0x08 BS
    tab,                            // 0x09 TAB
    screen_line_feed,               // 0x0A LF
    screen_step_up,                 // 0x0B
    screen_step_right,              // 0x0C
    carriage_return,                // 0x0D CR
    SCREEN_DRAWN,                   // 0x0E
    SCREEN_DRAWN,                   // 0x0F
    SCREEN_DRAWN,                   // 0x10
    SCREEN_DRAWN,                   // 0x11
    SCREEN_DRAWN,                   // 0x12
    SCREEN_DRAWN,                   // 0x13
    screen_step_right,              // 0x14
    SCREEN_DRAWN,                   // 0x15
    SCREEN_DRAWN,                   // 0x16
    screen_clear_to_end_of_screen,  // 0x17
    screen_clear_to_end_of_line,    // 0x18
    SCREEN_DRAWN,                   // 0x19
    screen_clear_and_home,          // 0x1A
    start_escape,                   // 0x1B ESC
    screen_step_down,               // 0x1C
    screen_home,                    // 0x1D
    screen_step_up,                 // 0x1E
    screen_step_left,               // 0x1F
};

}  // namespace

ScreenAction screen_control_action(uint8_t byte) { return CONTROL_TABLE[byte & 0x1F]; }
