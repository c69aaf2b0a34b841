// The emulator's record and the values it holds before initialisation.
#include "console/screen.h"

namespace {

constexpr ScreenState SCREEN_LOAD_VALUES = {
    PARSE_NORMAL,  // parse_state: not meaningful before screen_init
    3,             // video_mode
    79,            // last_col
    24,            // last_row
    0,             // cursor_col
    0,             // cursor_row
    {0, 0},        // saved_cursor
    0,             // reverse
    0,             // underline
    1,             // wrap
    1,             // cursor_visible
    0,             // cursor_start
    7,             // cursor_end
    7,             // attribute
    0,             // page
};

}  // namespace

ScreenState screen_state = SCREEN_LOAD_VALUES;

void screen_load_defaults() { screen_state = SCREEN_LOAD_VALUES; }
