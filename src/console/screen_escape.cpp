// The escape table: one action for each byte 0x20-0x7E that follows ESC.
// Bytes without an action end the sequence and do nothing.
#include <stdint.h>

#include "console/screen.h"
#include "console/screen_ops.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t MONOCHROME_MODE = 7;

// Attribute bits: foreground 0-2, intensity 3, background 4-6, blink 7.
constexpr uint8_t FOREGROUND = 0x07;
constexpr uint8_t INTENSITY = 0x08;
constexpr uint8_t BLINK = 0x80;
constexpr uint8_t UNDERLINE_COLOUR = 0x10;  // blue background off the monochrome mode
constexpr uint8_t REVERSE_COLOUR = 0x40;    // red background off the monochrome mode
constexpr uint8_t MONO_UNDERLINE = 0x01;    // foreground 1 underlines on the monochrome adapter
constexpr uint8_t MONO_NORMAL = 0x07;
constexpr uint8_t MONO_REVERSE = 0x70;      // background 7, foreground 0

constexpr uint8_t HIDDEN_CURSOR_START = 15;  // start below end shows no cursor
constexpr uint8_t HIDDEN_CURSOR_END = 1;

bool monochrome() { return screen_state.video_mode == MONOCHROME_MODE; }

void ignore() {}

void intensity_on() { screen_state.attribute |= INTENSITY; }
void intensity_off() { screen_state.attribute &= uint8_t(~INTENSITY); }

void underline_on() {
  ScreenState& s = screen_state;
  s.underline = 1;
  if (monochrome()) {
    s.attribute = uint8_t((s.attribute & ~FOREGROUND) | MONO_UNDERLINE);
  } else {
    s.attribute |= UNDERLINE_COLOUR;
  }
}

// On the monochrome adapter under reverse video the foreground goes back to
// the 0 of reverse video, so the text stays readable.
void underline_off() {
  ScreenState& s = screen_state;
  s.underline = 0;
  if (monochrome()) {
    uint8_t foreground = s.reverse ? 0 : MONO_NORMAL;
    s.attribute = uint8_t((s.attribute & ~FOREGROUND) | foreground);
  } else {
    s.attribute &= uint8_t(~UNDERLINE_COLOUR);
  }
}

void reverse_on() {
  ScreenState& s = screen_state;
  s.reverse = 1;
  if (monochrome()) {
    s.attribute = uint8_t((s.attribute & (INTENSITY | BLINK)) | MONO_REVERSE);
  } else {
    s.attribute |= REVERSE_COLOUR;
  }
}

void reverse_off() {
  ScreenState& s = screen_state;
  s.reverse = 0;
  if (monochrome()) {
    uint8_t foreground = s.underline ? MONO_UNDERLINE : MONO_NORMAL;
    s.attribute = uint8_t((s.attribute & (INTENSITY | BLINK)) | foreground);
  } else {
    s.attribute &= uint8_t(~REVERSE_COLOUR);
  }
}

void cursor_on() {
  screen_state.cursor_visible = 1;
  video_set_cursor_shape(screen_state.cursor_start, screen_state.cursor_end);
}

void cursor_off() {
  screen_state.cursor_visible = 0;
  video_set_cursor_shape(HIDDEN_CURSOR_START, HIDDEN_CURSOR_END);
}

void cursor_address() { screen_state.parse_state = PARSE_ADDRESS_ROW; }

// The cursor's row from column 0 to the cursor column inclusive.
void clear_line_start() {
  const ScreenState& s = screen_state;
  screen_clear(s.cursor_row, 0, s.cursor_row, s.cursor_col);
}

void clear_screen_start() {
  clear_line_start();
  if (screen_state.cursor_row > 0) {
    screen_clear(0, 0, uint8_t(screen_state.cursor_row - 1), screen_state.last_col);
  }
}

void clear_line() {
  screen_state.cursor_col = 0;
  screen_clear_to_end_of_line();
  screen_position();
}

void insert_line() {
  const ScreenState& s = screen_state;
  if (s.cursor_row >= s.last_row) {
    clear_line();
  } else {
    video_scroll_down(1, s.attribute, s.cursor_row, 0, s.last_row, s.last_col);
  }
}

void delete_line() {
  const ScreenState& s = screen_state;
  if (s.cursor_row >= s.last_row) {
    clear_line();
  } else {
    video_scroll_up(1, s.attribute, s.cursor_row, 0, s.last_row, s.last_col);
  }
}

void save_position() {
  screen_state.saved_cursor = {screen_state.cursor_row, screen_state.cursor_col};
}

void restore_position() {
  screen_state.cursor_row = screen_state.saved_cursor.row;
  screen_state.cursor_col = screen_state.saved_cursor.col;
  screen_position();
}

void wrap_on() { screen_state.wrap = 1; }
void wrap_off() { screen_state.wrap = 0; }

void reset() { screen_reset(); }

// Rows of 16, from 0x20 to 0x7E.
constexpr ScreenAction ESCAPE_TABLE[SCREEN_ESCAPE_COUNT] = {
    // 0x20: space ! " # $ % & ' ( ) * + , - . /
    ignore, ignore, ignore, ignore, ignore, ignore, ignore, ignore,
    intensity_on, intensity_off, ignore, ignore, ignore, ignore, ignore, ignore,
    // 0x30: 0 1 2 3 4 5 6 7 8 9 : ; < = > ?
    underline_on, underline_off, cursor_on, cursor_off, ignore, ignore, ignore, ignore,
    ignore, ignore, ignore, ignore, ignore, cursor_address, ignore, ignore,
    // 0x40: @ A B C D E F G H I J K L M N O
    ignore, screen_step_up, screen_step_down, screen_step_right,
    screen_step_left, screen_clear_and_home, ignore, ignore,
    screen_home, ignore, screen_clear_to_end_of_screen, screen_clear_to_end_of_line,
    insert_line, delete_line, ignore, ignore,
    // 0x50: P Q R S T U V W X Y Z [ \ ] ^ _
    ignore, ignore, ignore, ignore, ignore, ignore, ignore, ignore,
    ignore, cursor_address, ignore, ignore, ignore, ignore, ignore, ignore,
    // 0x60: ` a b c d e f g h i j k l m n o
    ignore, ignore, clear_screen_start, ignore, ignore, ignore, ignore, ignore,
    ignore, ignore, save_position, restore_position, clear_line, ignore, ignore, clear_line_start,
    // 0x70: p q r s t u v w x y z { | } ~
    reverse_on, reverse_off, ignore, ignore, ignore, ignore, wrap_on, wrap_off,
    ignore, ignore, reset, ignore, ignore, ignore, ignore,
};

}  // namespace

ScreenAction screen_escape_action(uint8_t byte) {
  return ESCAPE_TABLE[uint8_t(byte - SCREEN_ESCAPE_FIRST) % SCREEN_ESCAPE_COUNT];
}
