// The video BIOS on the modelled text screen, and DOS's console output.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/testkit/pc_test.h"

namespace {

// The cursor is set for every character because video_write_char does not move it. Nothing wraps
// here, so the text must fit in the row; the cursor is left on the last character, not after it.
void put(int row, int column, const std::string& text, uint8_t attribute = 0x07) {
  for (size_t i = 0; i < text.size(); ++i) {
    video_set_cursor(0, uint8_t(row), uint8_t(column + int(i)));
    video_write_char(0, uint8_t(text[i]), attribute, 1);
  }
}

// From row 10 on the text has five characters, one more than the four-column windows of the scroll
// tests, so its last digit shows what lies outside the window.
void fill_rows(int rows) {
  for (int r = 0; r < rows; ++r) put(r, 0, "row" + std::to_string(r));
}

}  // namespace

TEST(Video, ModeSetGivesABlankScreenHomeAndTheModesCursor) {
  struct Case {
    uint8_t mode;
    uint8_t columns;
    uint8_t start, end;
  };
  for (Case c : {Case{0, 40, 6, 7}, Case{1, 40, 6, 7}, Case{2, 80, 6, 7}, Case{3, 80, 6, 7},
                 Case{7, 80, 11, 12}}) {
    pctest::reset();
    // Leaves a character in another colour for the mode set to clear away.
    put(3, 5, "x", 0x1E);
    video_set_mode(c.mode);
    VideoMode m = video_get_mode();
    EXPECT_EQ(m.mode, c.mode);
    EXPECT_EQ(m.columns, c.columns);
    EXPECT_EQ(m.page, 0);
    // The service gives the number of the last row, 24 on a 25-row screen. The argument 99 differs
    // from it, so an echoed argument would fail.
    EXPECT_EQ(video_font_rows(99), 24);
    EXPECT_EQ(pctest::cell_char(3, 5), ' ');
    EXPECT_EQ(pctest::cell_attr(3, 5), 0x07);
    uint8_t row = 9, column = 9, start = 0, end = 0;
    video_get_cursor(0, &row, &column, &start, &end);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

TEST(Video, ConfiguredScreenSizeIsWhatTheFontServiceReports) {
  pctest::Config config;
  config.rows = 50;
  pctest::reset(config);
  // 50 rows give 49, again the last row's number, while the argument is 24.
  EXPECT_EQ(video_font_rows(24), 49);
  EXPECT_EQ(pctest::video_mode(), 3);
}

TEST(Video, WriteCharLeavesTheCursorAndRepeatsAlongTheRow) {
  pctest::reset();
  video_set_cursor(0, 2, 78);
  // Three copies from column 78 fill 78 and 79 and then go on at column 0 of row 3, without moving
  // the cursor.
  video_write_char(0, 'z', 0x4F, 3);
  EXPECT_EQ(pctest::cell_char(2, 78), 'z');
  EXPECT_EQ(pctest::cell_char(2, 79), 'z');
  EXPECT_EQ(pctest::cell_char(3, 0), 'z');
  EXPECT_EQ(pctest::cell_attr(3, 0), 0x4F);
  EXPECT_EQ(pctest::cursor_row(), 2);
  EXPECT_EQ(pctest::cursor_column(), 78);
}

TEST(Video, ScrollUpMovesOnlyTheWindowAndFillsWithTheAttribute) {
  pctest::reset();
  fill_rows(25);
  // The arguments are line count, fill attribute, then top, left, bottom and right, the last two
  // included in the window.
  video_scroll_up(1, 0x47, 5, 0, 10, 3);  // columns 0-3 of rows 5-10
  EXPECT_EQ(pctest::row_text(5), "row6");
  EXPECT_EQ(pctest::row_text(9), "row1");  // from "row10"; its column 4 stays behind
  // Columns 0-3 were blanked and the "0" of "row10" lies outside the window, so four spaces stand
  // before it.
  EXPECT_EQ(pctest::row_text(10), "    0");
  EXPECT_EQ(pctest::cell_attr(10, 0), 0x47);
  EXPECT_EQ(pctest::row_text(11), "row11");
  EXPECT_EQ(pctest::row_text(4), "row4");
}

TEST(Video, ScrollDownMovesOnlyTheWindowAndFillsWithTheAttribute) {
  pctest::reset();
  fill_rows(25);
  // Rows 5 and 6 become blank, row 5 moves to 7 and row 8 to 10; what rows 9 and 10 held in the
  // window is lost.
  video_scroll_down(2, 0x47, 5, 0, 10, 3);  // columns 0-3 of rows 5-10
  EXPECT_EQ(pctest::row_text(5), "");
  EXPECT_EQ(pctest::cell_attr(6, 3), 0x47);
  EXPECT_EQ(pctest::row_text(7), "row5");
  EXPECT_EQ(pctest::row_text(10), "row80");  // from "row8"; the "0" of "row10" stays behind
  EXPECT_EQ(pctest::row_text(11), "row11");
  EXPECT_EQ(pctest::row_text(4), "row4");
}

TEST(Video, ScrollDownAndLineCountZeroBlanksTheWindow) {
  pctest::reset();
  fill_rows(25);
  video_scroll_down(1, 0x17, 3, 0, 24, 79);
  EXPECT_EQ(pctest::row_text(3), "");
  EXPECT_EQ(pctest::cell_attr(3, 0), 0x17);
  EXPECT_EQ(pctest::row_text(4), "row3");
  EXPECT_EQ(pctest::row_text(24), "row23");
  // A count of zero blanks the whole window with the attribute; it does not mean "scroll nothing".
  video_scroll_up(0, 0x70, 0, 0, 24, 79);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(pctest::row_text(r), "") << r;
  EXPECT_EQ(pctest::cell_attr(24, 79), 0x70);
}

TEST(Video, TeletypeDrawsWithTheCellsAttributeAndScrollsAtTheBottom) {
  pctest::reset();
  // Gives every cell attribute 0x1F, so that the 0x4E passed to the teletype calls would show if
  // it were used.
  video_scroll_up(0, 0x1F, 0, 0, 24, 79);
  video_set_cursor(0, 24, 78);
  video_teletype('a', 0, 0x4E);
  video_teletype('b', 0, 0x4E);  // last column: wraps and scrolls
  // Both characters were written on row 24; the scroll after the last column carried them up to
  // 23.
  EXPECT_EQ(pctest::cell_char(23, 78), 'a');
  EXPECT_EQ(pctest::cell_attr(23, 78), 0x1F);
  EXPECT_EQ(pctest::cell_char(23, 79), 'b');
  EXPECT_EQ(pctest::cursor_row(), 24);
  EXPECT_EQ(pctest::cursor_column(), 0);
  video_teletype('c', 0, 0);
  video_teletype(0x08, 0, 0);
  EXPECT_EQ(pctest::cursor_column(), 0);
  EXPECT_EQ(pctest::cell_char(24, 0), 'c');  // backspace does not erase
  // Already at column 0: a backspace stays there and does not go back to the row above.
  video_teletype(0x08, 0, 0);
  EXPECT_EQ(pctest::cursor_column(), 0);
}

TEST(Video, BellRingsAndDrawsNothing) {
  pctest::reset();
  video_set_cursor(0, 1, 1);
  video_teletype(0x07, 0, 0);
  EXPECT_EQ(pctest::bells(), 1);
  EXPECT_EQ(pctest::cell_char(1, 1), ' ');
  EXPECT_EQ(pctest::cursor_column(), 1);
}

TEST(Video, CursorShapeIsKept) {
  pctest::reset();
  // The start line lies below the end line on purpose: the pair is kept as given, neither swapped
  // nor limited.
  video_set_cursor_shape(15, 1);
  EXPECT_EQ(pctest::cursor_start(), 15);
  EXPECT_EQ(pctest::cursor_end(), 1);
}

TEST(Video, StandardOutputIsTeletypeWithoutAddedCarriageReturn) {
  pctest::reset();
  video_set_cursor(0, 24, 0);
  put(0, 0, "top");
  // Needed again because put moved the cursor to row 0.
  video_set_cursor(0, 24, 0);
  // The first line feed keeps column 2, so "cd" begins there; the carriage return takes "e" back
  // to column 0. Each of the two line feeds on the bottom row scrolls once, which lifts "ab" from
  // row 24 to 22.
  dos_write_stdout("ab\ncd\r\ne\a", 9);
  EXPECT_EQ(pctest::stdout_text(), "ab\ncd\r\ne\a");
  EXPECT_EQ(pctest::row_text(22), "ab");
  EXPECT_EQ(pctest::row_text(23), "  cd");
  EXPECT_EQ(pctest::row_text(24), "e");
  EXPECT_EQ(pctest::row_text(0), "");  // scrolled away
  EXPECT_EQ(pctest::bells(), 1);
}

TEST(Video, ModeChangedBehindTheProgramIsSeen) {
  pctest::reset();
  // The mode changes without a video_set_mode call, so video_get_mode must report the machine's
  // present state and not the mode last set through it.
  pctest::set_video_mode_behind_program(1);
  EXPECT_EQ(video_get_mode().mode, 1);
  EXPECT_EQ(video_get_mode().columns, 40);
}
