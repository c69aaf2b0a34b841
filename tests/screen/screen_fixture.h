// The screen emulator on the modelled PC: bytes go in through con_putc, the
// cells, attributes and cursor of the modelled text screen come out.
#ifndef TARVIK_TESTS_SCREEN_SCREEN_FIXTURE_H
#define TARVIK_TESTS_SCREEN_SCREEN_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "platform/platform.h"
#include "platform/testkit/pc_test.h"

namespace screen_test {

constexpr char ESC = '\x1b';

// ESC = row column, with row and column sent as value + 32.
inline std::string at(int row, int column) {
  return std::string{ESC, '=', char(32 + row), char(32 + column)};
}
inline std::string esc(char byte) { return std::string{ESC, byte}; }

// The letter that fills a row of the pattern screen: a on row 0, b on row 1...
inline char row_letter(int row) { return char('a' + row % 26); }
inline std::string full_row(int row, int columns = 80) { return std::string(columns, row_letter(row)); }
inline std::string part_row(int row, int length) { return std::string(length, row_letter(row)); }

// Every row of the screen holds its own letter in attribute 7, so scrolls and
// clears show which rows moved and which were blanked.
inline void fill_pattern() {
  VideoMode mode = video_get_mode();
  uint8_t last_row = video_font_rows(24);
  for (int row = 0; row <= last_row; ++row) {
    video_set_cursor(0, uint8_t(row), 0);
    video_write_char(0, uint8_t(row_letter(row)), 7, mode.columns);
  }
  video_set_cursor(0, 0, 0);
}

inline void feed(const std::string& bytes) {
  for (char c : bytes) con_putc(uint8_t(c));
}

// The emulator's own cursor and the displayed one must agree.
inline void expect_cursor(int row, int column) {
  EXPECT_EQ(pctest::cursor_row(), row) << "displayed cursor row";
  EXPECT_EQ(pctest::cursor_column(), column) << "displayed cursor column";
  EXPECT_EQ(screen_state.cursor_row, row) << "emulator cursor row";
  EXPECT_EQ(screen_state.cursor_col, column) << "emulator cursor column";
}

}  // namespace screen_test

#endif
