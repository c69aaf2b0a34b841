// The emulator against the screen it runs on: adopting the screen at start,
// the monochrome attributes, cursor shapes, resets by ESC z and by a video
// mode changed behind its back, and screens of other sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

using namespace screen_test;

// Builds the modelled PC only; screen_init is left to each test, because what it adopts depends on
// what the test has put on the screen by then.
void start(uint8_t mode = 3, int rows = 25, int columns = 80) {
  pctest::Config config;
  config.video_mode = mode;
  config.rows = rows;
  config.columns = columns;
  pctest::reset(config);
}

TEST(ScreenInit, AdoptsScreenCursorAndShapeWithoutClearing) {
  start();
  fill_pattern();
  video_set_cursor(0, 10, 20);
  video_set_cursor_shape(2, 5);
  screen_init();
  EXPECT_EQ(pctest::row_text(0), full_row(0));
  expect_cursor(10, 20);
  // ESC 3 hides the cursor and ESC 2 shows it again, so the lines read below must be the 2-5 set
  // before screen_init, not the 6-7 a mode set gives. The k left of the Z is the pattern letter of
  // row 10 ('a' + 10), which shows that one cell alone was overwritten.
  feed("Z" + esc('3') + esc('2'));
  EXPECT_EQ(pctest::cell_char(10, 20), 'Z');
  EXPECT_EQ(pctest::cell_char(10, 19), 'k');
  EXPECT_EQ(pctest::cursor_start(), 2);
  EXPECT_EQ(pctest::cursor_end(), 5);
}

TEST(ScreenInit, BellSoundsAndLeavesCursor) {
  start();
  screen_init();
  // The bell byte must take no cell: after two letters the cursor stands at column 2, not 3.
  feed("ab\x07");
  EXPECT_EQ(pctest::bells(), 1);
  EXPECT_EQ(pctest::row_text(0), "ab");
  expect_cursor(0, 2);
}

// On the monochrome adapter underline is foreground 1 and reverse video is
// background 7 with foreground 0; intensity and blink are kept.
struct MonoCase {
  const char* input;
  uint8_t attribute;
};

TEST(MonochromeAttributes, EachSequenceGivesItsAttribute) {
  // Where a digit follows ESC the literal is split, because a hex escape takes in every hex digit
  // after it: "\x1b0" would be read as one number. The letters p and q and the bracket are no hex
  // digits and need no split. In the values, 0x08 is intensity, so ESC ( with ESC p gives 0x70 +
  // 0x08 = 0x78.
  const std::vector<MonoCase> cases = {
      {"", 0x07},
      {"\x1b" "0", 0x01},
      {"\x1b" "0\x1b" "1", 0x07},
      {"\x1bp", 0x70},
      {"\x1bp\x1bq", 0x07},
      {"\x1b(\x1bp", 0x78},
      {"\x1b(\x1bp\x1bq", 0x0F},
      {"\x1b" "0\x1bp\x1bq", 0x01},  // reverse off remembers the underline
      {"\x1bp\x1b" "0", 0x71},
      {"\x1bp\x1b" "0\x1b" "1", 0x70},  // underline off under reverse keeps foreground 0
  };
  // Each case starts on a new machine, so no attribute carries over from the case before. The
  // sequences print nothing themselves; the added letter puts the attribute into a cell where it
  // can be read.
  for (const MonoCase& c : cases) {
    start(7);
    screen_init();
    feed(std::string(c.input) + "a");
    EXPECT_EQ(pctest::cell_attr(0, 0), c.attribute) << "after \"" << c.input << "\"";
  }
}

// The cursor shape expected after input has been fed in the given mode; 15-1, with the start below
// the end, is the hidden cursor.
struct ShapeCase {
  uint8_t mode;
  std::string input;
  uint8_t start_line;
  uint8_t end_line;
};

// ESC z treats a hidden cursor differently from a visible one. Hidden, it comes back as 0-7 (0-13
// in mode 7), and that shape is then the one a later ESC 3, ESC 2 pair restores. Visible, it keeps
// its 6-7, as the case that begins with ESC z shows.
TEST(CursorShape, OnOffAndReset) {
  // The model's mode set gives 6-7 in colour modes and 11-12 in mode 7.
  const std::vector<ShapeCase> cases = {
      {3, esc('3'), 15, 1},
      {3, esc('3') + esc('2'), 6, 7},
      {3, esc('3') + esc('z'), 0, 7},
      {3, esc('3') + esc('z') + esc('3') + esc('2'), 0, 7},
      {3, esc('3') + esc('z') + esc('3') + esc('z'), 0, 7},
      {3, esc('z') + esc('3') + esc('2'), 6, 7},
      {7, esc('3') + esc('2'), 11, 12},
      {7, esc('3') + esc('z'), 0, 13},
  };
  for (const ShapeCase& c : cases) {
    start(c.mode);
    screen_init();
    feed(c.input);
    // The cases have no names, so the message gives the index, found by pointer subtraction. This
    // works only while c is a reference into the vector; a copy would have an unrelated address.
    EXPECT_EQ(pctest::cursor_start(), c.start_line) << "mode " << int(c.mode) << " case " << &c - &cases[0];
    EXPECT_EQ(pctest::cursor_end(), c.end_line) << "mode " << int(c.mode) << " case " << &c - &cases[0];
    EXPECT_EQ(screen_state.cursor_visible, c.end_line == 1 ? 0 : 1);
  }
}

// Reverse, underline, wrap off and a saved cursor: all that a reset returns
// to its start.
std::string dirty_state() { return at(5, 5) + esc('j') + esc('p') + esc('0') + esc('w') + "dirty"; }

// Checks the effects of a reset after dirty_state. The order matters: the blank rows and the home
// cursor are checked first, since the feeds below write to the screen. The columns argument must
// be the width of the current mode, or the y does not land at the start of row 1.
void expect_fresh_after_reset(int columns) {
  EXPECT_EQ(pctest::row_text(0), "");
  EXPECT_EQ(pctest::row_text(5), "");
  EXPECT_EQ(pctest::row_text(24), "");
  expect_cursor(0, 0);
  feed(std::string(columns, 'x') + "y");  // wrap is on again
  EXPECT_EQ(pctest::cell_attr(0, 0), 0x07);
  EXPECT_EQ(pctest::cell_char(1, 0), 'y');
  // dirty_state saved the cursor at row 5, column 5. Restoring it must now lead to the home
  // position, so the reset has to cover the saved cursor too.
  feed(esc('k'));
  expect_cursor(0, 0);
}

TEST(ScreenReset, EscapeZClearsAndRestoresDefaults) {
  start();
  fill_pattern();
  screen_init();
  feed(dirty_state() + esc('z'));
  EXPECT_EQ(pctest::video_mode(), 3);
  expect_fresh_after_reset(80);
}

// The emulator notices a foreign mode change when it handles a carriage return. It then resets
// itself but keeps the new text mode, here 2, and records it in screen_state.
TEST(ScreenReset, CarriageReturnAfterModeChangedBehindResets) {
  start();
  screen_init();
  feed(dirty_state());
  pctest::set_video_mode_behind_program(2);
  // The pattern is drawn after the mode change and through the video calls, not con_putc. Blank
  // rows afterwards are therefore the work of the reset, not of the mode change.
  fill_pattern();
  feed("\r");
  EXPECT_EQ(pctest::video_mode(), 2);
  EXPECT_EQ(screen_state.video_mode, 2);
  expect_fresh_after_reset(80);
}

// The counterpart of the case above: with the mode unchanged, a carriage return only moves to
// column 0. Reverse video stays on, and in colour mode it is 0x47 (background 4, foreground 7),
// not the 0x70 of the monochrome adapter.
TEST(ScreenReset, CarriageReturnWithoutModeChangeKeepsScreen) {
  start();
  fill_pattern();
  screen_init();
  feed(at(3, 4) + esc('p') + "\r" + "Q");
  EXPECT_EQ(pctest::row_text(0), full_row(0));
  EXPECT_EQ(pctest::cell_attr(3, 0), 0x47);
  expect_cursor(3, 1);
}

// A mode set behind the emulator, the text mode it must select in answer, and that mode's width.
struct ModeMapCase {
  uint8_t changed_to;
  uint8_t selected;
  int columns;
};

// Graphics modes 4 and 5 lead to the 40-column mode 1 and mode 6 to the 80-column mode 3, while
// text modes 0 and 7 are kept. The feed of one full row and a y shows that wrapping follows the
// new width, not just that last_col was stored.
TEST(ScreenReset, GraphicsModesBecomeTextModes) {
  const std::vector<ModeMapCase> cases = {{4, 1, 40}, {5, 1, 40}, {6, 3, 80}, {0, 0, 40}, {7, 7, 80}};
  for (const ModeMapCase& c : cases) {
    start();
    screen_init();
    pctest::set_video_mode_behind_program(c.changed_to);
    feed("\r");
    EXPECT_EQ(pctest::video_mode(), c.selected) << "from mode " << int(c.changed_to);
    EXPECT_EQ(screen_state.last_col, c.columns - 1) << "from mode " << int(c.changed_to);
    feed(std::string(c.columns, 'x') + "y");
    EXPECT_EQ(pctest::cell_char(1, 0), 'y') << "from mode " << int(c.changed_to);
  }
}

// The attribute rules must follow the mode found at the reset, not the one seen by screen_init:
// the emulator starts in colour mode 3, yet underline gives the monochrome 0x01.
TEST(ScreenReset, MonochromeAfterResetUsesMonochromeAttributes) {
  start();
  screen_init();
  pctest::set_video_mode_behind_program(7);
  feed("\r" + esc('0') + "a");
  EXPECT_EQ(pctest::cell_attr(0, 0), 0x01);
}

TEST(TallScreen, FiftyRowsAreAddressedAndScrolled) {
  start(3, 50);
  fill_pattern();
  screen_init();
  EXPECT_EQ(screen_state.last_row, 49);
  // Row 60 is past the end and is clamped to 49. The line feed there scrolls by one, so row 48 now
  // holds the letter of row 49, and every later expectation is shifted by one row.
  feed(at(60, 0));
  expect_cursor(49, 0);
  feed("\n");
  EXPECT_EQ(pctest::row_text(48), full_row(49));
  EXPECT_EQ(pctest::row_text(49), "");
  // ESC J clears from the cursor to the end of the screen. Row 30 holds the letter of row 31 since
  // the scroll, and its three cells left of the cursor remain.
  feed(at(30, 3) + esc('J'));
  EXPECT_EQ(pctest::row_text(30), part_row(31, 3));
  EXPECT_EQ(pctest::row_text(40), "");
}

TEST(TallScreen, ResetClearsAndHomes) {
  start(3, 50);
  fill_pattern();
  screen_init();
  feed(at(40, 3) + esc('z'));
  for (int row = 0; row < 25; ++row) EXPECT_EQ(pctest::row_text(row), "") << "row " << row;
  expect_cursor(0, 0);
}

struct NarrowCase {
  const char* name;
  std::string input;
  int cursor_row;
  int cursor_column;
};

// Tab stops lie 8 apart: from 24 the next is 32, but from 32 or 39 it would be 40, past the last
// column, so the cursor goes to the start of the next row. Wrapping happens as soon as the 40th
// character is written, without waiting for another. A back space at home goes to column 39 of the
// same row.
TEST(NarrowScreen, FortyColumnsWrapTabAndClamp) {
  const std::vector<NarrowCase> cases = {
      {"wrap at 40", std::string(40, 'x'), 1, 0},
      {"tab from 24", at(0, 24) + "\t", 0, 32},
      {"tab from 32 past the last column", at(2, 32) + "\t", 3, 0},
      {"tab from 39", at(2, 39) + "\t", 3, 0},
      {"column clamped", at(2, 0x7F - 32), 2, 39},
      {"back space at home", "\b", 0, 39},
      {"step right at the edge", at(1, 39) + esc('C'), 1, 39},
  };
  for (const NarrowCase& c : cases) {
    start(1, 25, 40);
    screen_init();
    feed(c.input);
    EXPECT_EQ(pctest::cursor_row(), c.cursor_row) << c.name;
    EXPECT_EQ(pctest::cursor_column(), c.cursor_column) << c.name;
  }
}

}  // namespace
