// Taking over the screen at start-up, and the reset that re-establishes it.
#include <stdint.h>

#include "console/screen.h"
#include "console/screen_ops.h"
#include "platform/platform.h"

namespace {

// The mode the reset selects for each mode 0-7: text modes keep their
// number, graphics modes 4 and 5 become 1, mode 6 becomes 3.
constexpr uint8_t MODE_MAP[8] = {0, 1, 2, 3, 1, 1, 3, 7};
constexpr uint8_t MODE_MAP_SIZE = sizeof MODE_MAP;
constexpr uint8_t BEYOND_MAP_MODE = 3;  // modes the map does not know become colour text

constexpr uint8_t MONOCHROME_MODE = 7;
constexpr uint8_t NORMAL_ATTRIBUTE = 7;
constexpr uint8_t BLOCK_CURSOR_START = 0;
constexpr uint8_t BLOCK_CURSOR_END_MONO = 13;
constexpr uint8_t BLOCK_CURSOR_END_COLOUR = 7;
constexpr uint8_t STANDARD_LAST_ROW = 24;  // the mode set gives 25 rows

void normal_rendition() {
  ScreenState& s = screen_state;
  s.reverse = 0;
  s.underline = 0;
  s.attribute = NORMAL_ATTRIBUTE;
  s.wrap = 1;
  s.saved_cursor = {0, 0};
}

}  // namespace

// Adopts the screen as it stands: nothing is cleared, and output goes on
// from where the cursor stood.
void screen_init() {
  ScreenState& s = screen_state;
  VideoMode mode = video_get_mode();
  s.video_mode = mode.mode;
  s.last_col = uint8_t(mode.columns - 1);
  s.last_row = video_font_rows(s.last_row);
  normal_rendition();
  s.cursor_visible = 1;
  s.parse_state = PARSE_NORMAL;
  s.page = 0;
  video_get_cursor(0, &s.cursor_row, &s.cursor_col, &s.cursor_start, &s.cursor_end);
  // The emulator's cursor always lies on the screen.
  if (s.cursor_row > s.last_row) s.cursor_row = s.last_row;
  if (s.cursor_col > s.last_col) s.cursor_col = s.last_col;
}

void screen_reset() {
  ScreenState& s = screen_state;
  uint8_t current = video_get_mode().mode;
  video_set_mode(current < MODE_MAP_SIZE ? MODE_MAP[current] : BEYOND_MAP_MODE);

  VideoMode mode = video_get_mode();
  s.page = mode.page;
  s.video_mode = mode.mode;
  s.last_col = uint8_t(mode.columns - 1);
  normal_rendition();

  // A hidden cursor comes back as a full block; a visible one keeps the
  // shape the mode set gave it.
  if (!s.cursor_visible) {
    s.cursor_visible = 1;
    s.cursor_start = BLOCK_CURSOR_START;
    s.cursor_end = s.video_mode == MONOCHROME_MODE ? BLOCK_CURSOR_END_MONO : BLOCK_CURSOR_END_COLOUR;
    video_set_cursor_shape(s.cursor_start, s.cursor_end);
  }

  // The mode's standard 25 rows are cleared, and on a taller screen every
  // row the emulator still addresses.
  s.parse_state = PARSE_NORMAL;
  s.cursor_row = 0;
  s.cursor_col = 0;
  uint8_t bottom = s.last_row > STANDARD_LAST_ROW ? s.last_row : STANDARD_LAST_ROW;
  screen_clear(0, 0, bottom, s.last_col);
  screen_position();
}
