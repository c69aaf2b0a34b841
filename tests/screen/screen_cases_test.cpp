// Table of byte strings fed to con_putc on an 80x25 colour screen, each with
// the rows, cells and cursor it must leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace {

using namespace screen_test;

// One parameterised test body serves the whole table, and each entry runs as a test of its own.
// The body resets the modelled PC, paints the pattern if the entry asks for it, starts the
// emulator, feeds the bytes and then compares what is left. That order matters, because the
// pattern must be on the screen before the emulator starts and each byte must be in before the
// first comparison. An entry checks just the rows and cells it names, so a change elsewhere on the
// screen goes unnoticed, while the cursor is compared in every entry.
struct RowText {
  int row;
  // Leading blanks count and an empty string means a blank row. ESC b at row 3, column 4 clears up
  // to and including the cursor, so the row wanted is five blanks and then 75 times d. Colour does
  // not show here: a row blanked in the wrong attribute still compares equal.
  std::string text;  // trailing blanks cut
};
// For what row text cannot tell: a colour, a blank at the end of a row, or a code with no handy
// letter. After a scroll in reverse, row 24 is "" as text, and the cells at columns 0 and 79 show
// that the new blanks carry 0x47 across the row.
struct CellWant {
  int row;
  int column;
  uint8_t character;
  // Background in the high digit, foreground in the low one. Starting from 0x07, underline adds
  // 0x10 and reverse adds 0x40, so both give 0x57; intensity adds 0x08, which turns 0x47 into
  // 0x4F.
  uint8_t attribute;
};
// The table fills this by position, so the order of the fields is the order of the columns in each
// entry.
struct ScreenCase {
  // Ends up in the test's name, so it must be unique in the table and hold only letters, digits
  // and underscores.
  const char* name;
  // Needed wherever a clear or a scroll is to be seen: on a blank screen, a clear that did nothing
  // would pass.
  bool pattern;  // start on the pattern screen (each row its own letter)
  // May hold NUL, but then the length must be given, as in the entry with nine control codes;
  // built from the bare literal, the string would end at its first byte. A literal is split after
  // a hex escape when the next character is a hex digit: "\x7f" "b" is two bytes.
  std::string input;
  std::vector<RowText> rows;
  std::vector<CellWant> cells;
  int cursor_row;
  // Counted from 0 to 79. A tab from 71 stops at 72, but one from 72 would reach 80 and so goes to
  // column 0 of the next row.
  int cursor_column;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenCase. A failure then shows the entry's name instead of a dump of the struct.
void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

// n must not be negative: it becomes an unsigned count, and std::string would throw.
std::string repeat(char c, int n) { return std::string(n, c); }

// Wrap happens as soon as column 79 is drawn, not at the next character. In
// wrap_on_last_row_scrolls the 80th x on row 24 scrolls at once: the x row moves to 23, the old
// row 23 to 22, and the cursor stands at 24, 0. On the pattern screen the letters tell which way
// rows went: full_row(6) wanted on row 5 means the text moved up by one, full_row(5) on row 6 that
// it moved down.
const std::vector<ScreenCase> CASES = {
    // Drawing and wrap.
    {"wrap_at_last_column_then_crlf_leaves_empty_line", false,
     repeat('x', 80) + "\r\nA",
     {{0, repeat('x', 80)}, {1, ""}, {2, "A"}}, {}, 2, 1},
    {"wrap_on_last_row_scrolls", true, at(24, 0) + repeat('x', 80),
     {{22, full_row(23)}, {23, repeat('x', 80)}, {24, ""}}, {}, 24, 0},
    {"wrap_off_overwrites_last_column", false, esc('w') + repeat('x', 79) + "ABCDE",
     {{0, repeat('x', 79) + "E"}, {1, ""}}, {{0, 79, 'E', 0x07}}, 0, 79},
    {"wrap_on_again_after_off", false, esc('w') + at(0, 78) + "ABC" + esc('v') + "D",
     {{0, repeat(' ', 78) + "AD"}, {1, ""}}, {}, 1, 0},
    {"del_never_draws", false, "a\x7f" "b", {{0, "ab"}}, {}, 0, 2},
    {"high_bytes_are_drawn", false, "\x80\xb3\xff",
     {}, {{0, 0, 0x80, 7}, {0, 1, 0xB3, 7}, {0, 2, 0xFF, 7}}, 0, 3},
    {"drawn_control_codes_and_ignored_ones", false, std::string("\x00\x01\x02\x06\x0e\x13\x15\x16\x19", 9),
     {}, {{0, 0, 0x02, 7}, {0, 1, 0x06, 7}, {0, 2, 0x0E, 7}, {0, 3, 0x13, 7}, {0, 4, 0x15, 7},
          {0, 5, 0x16, 7}, {0, 6, 0x19, 7}, {0, 7, ' ', 7}}, 0, 7},
    {"bell_draws_nothing", false, "ab\x07", {{0, "ab"}}, {}, 0, 2},

    // Line feed, carriage return, back space.
    {"lf_keeps_column", false, "abc\n", {{0, "abc"}, {1, ""}}, {}, 1, 3},
    {"lf_on_last_row_scrolls_in_current_attribute", true, at(24, 5) + esc('p') + "\n",
     {{0, full_row(1)}, {23, full_row(24)}, {24, ""}},
     {{24, 0, ' ', 0x47}, {24, 79, ' ', 0x47}, {23, 0, 'y', 0x07}}, 24, 5},
    {"cr_goes_to_column_zero", false, "abc\r", {{0, "abc"}}, {}, 0, 0},
    {"bs_moves_left_without_erasing", false, "abc\b", {{0, "abc"}}, {}, 0, 2},
    {"bs_at_home_with_wrap_goes_to_end_of_row_zero", false, "\b", {}, {}, 0, 79},
    {"bs_at_home_without_wrap_stays", false, esc('w') + "\b", {}, {}, 0, 0},
    {"bs_at_column_zero_with_wrap_goes_up", false, at(3, 0) + "\b", {}, {}, 2, 79},
    {"bs_at_column_zero_without_wrap_stays", false, esc('w') + at(3, 0) + "\b", {}, {}, 3, 0},

    // Tabs.
    {"tab_from_0", false, "\t", {}, {}, 0, 8},
    {"tab_from_7", false, at(0, 7) + "\t", {}, {}, 0, 8},
    {"tab_from_8", false, at(0, 8) + "\t", {}, {}, 0, 16},
    {"tab_from_64", false, at(0, 64) + "\t", {}, {}, 0, 72},
    {"tab_from_71", false, at(0, 71) + "\t", {}, {}, 0, 72},
    {"tab_from_72_starts_next_line", false, at(4, 72) + "\t", {}, {}, 5, 0},
    {"tab_from_79_starts_next_line", false, at(4, 79) + "\t", {}, {}, 5, 0},
    {"tab_does_not_erase", true, at(2, 3) + "\t", {{2, full_row(2)}}, {}, 2, 8},
    {"tab_from_72_on_last_row_scrolls", true, at(24, 72) + "\t",
     {{23, full_row(24)}, {24, ""}}, {}, 24, 0},

    // Cursor addressing.
    {"address_sets_row_and_column", false, at(7, 12) + "Q", {{7, repeat(' ', 12) + "Q"}}, {}, 7, 13},
    {"address_row_beyond_screen_is_last_row", false, at(30, 5), {}, {}, 24, 5},
    {"address_column_del_is_last_column", false, std::string("\x1b=") + char(32 + 3) + "\x7f", {}, {}, 3, 79},
    {"address_control_byte_row_is_last_row", false, std::string("\x1bY\x05") + char(32 + 2), {}, {}, 24, 2},
    {"address_row_abandoned_by_escape_keeps_row", true,
     at(5, 10) + "\x1b=" + char(32 + 2) + esc('K'),
     {{2, part_row(2, 10)}, {5, full_row(5)}}, {}, 2, 10},
    // The abandoned row is the emulator's at once, but the shown cursor has
    // not moved: the next character is drawn where it stands, and only
    // the move after it goes to the new row.
    {"address_row_abandoned_next_character_draws_at_shown_cursor", false,
     at(9, 0) + "AB\x1b=" + char(32 + 10) + esc('X') + "CD",
     {{9, "ABC"}, {10, "   D"}}, {}, 10, 4},
    {"address_column_abandoned_by_escape", false, "\x1b=\x1b=" + std::string{char(32 + 4), char(32 + 6)},
     {}, {}, 4, 6},

    // Escape parsing.
    {"escape_escape_k_is_escape_k", true, at(3, 20) + "\x1b\x1bK",
     {{3, part_row(3, 20)}, {4, full_row(4)}}, {}, 3, 20},
    {"unlisted_escape_draws_nothing", false, "a" + esc('X') + "b", {{0, "ab"}}, {}, 0, 2},
    {"escape_cr_is_no_carriage_return", false, "abc\x1b\rd", {{0, "abcd"}}, {}, 0, 4},
    {"escape_high_byte_is_dropped", false, "a\x1b\x80" "b", {{0, "ab"}}, {}, 0, 2},
    {"escape_del_is_dropped", false, "a\x1b\x7f" "b", {{0, "ab"}}, {}, 0, 2},

    // Bounded steps: each direction at its edge and inside.
    {"steps_inside", false, at(5, 5) + esc('A') + esc('C') + esc('C') + esc('B') + esc('B') + esc('D'), {}, {}, 6, 6},
    {"esc_a_at_top_stays", false, at(0, 5) + esc('A'), {}, {}, 0, 5},
    {"esc_b_at_bottom_stays_without_scroll", true, at(24, 5) + esc('B'), {{24, full_row(24)}}, {}, 24, 5},
    {"esc_c_at_last_column_stays", false, at(3, 79) + esc('C'), {}, {}, 3, 79},
    {"esc_d_at_column_zero_stays", false, at(3, 0) + esc('D'), {}, {}, 3, 0},
    {"control_steps", false, at(5, 5) + "\x0b\x0c\x14\x1c\x1c\x1f\x1e", {}, {}, 5, 6},
    {"control_up_at_top_and_left_at_zero", false, "\x1e\x0b\x1f", {}, {}, 0, 0},
    {"control_down_at_bottom", false, at(24, 1) + "\x1c", {}, {}, 24, 1},
    {"home_by_control_and_escape", false, at(9, 9) + "\x1d" + at(8, 8) + esc('H'), {}, {}, 0, 0},

    // Clears.
    {"esc_k_clears_to_end_of_line", true, at(3, 20) + esc('K'),
     {{3, part_row(3, 20)}, {4, full_row(4)}}, {}, 3, 20},
    {"ctrl_x_clears_to_end_of_line", true, at(3, 20) + "\x18", {{3, part_row(3, 20)}}, {}, 3, 20},
    {"esc_j_on_row_23", true, at(23, 10) + esc('J'),
     {{22, full_row(22)}, {23, part_row(23, 10)}, {24, ""}}, {}, 23, 10},
    {"esc_j_on_last_row", true, at(24, 10) + esc('J'),
     {{23, full_row(23)}, {24, part_row(24, 10)}}, {}, 24, 10},
    {"ctrl_w_clears_to_end_of_screen", true, at(1, 2) + "\x17",
     {{0, full_row(0)}, {1, "bb"}, {2, ""}, {24, ""}}, {}, 1, 2},
    {"esc_e_clears_and_homes", true, at(5, 5) + esc('E'), {{0, ""}, {12, ""}, {24, ""}}, {}, 0, 0},
    {"ctrl_z_clears_and_homes", true, at(5, 5) + "\x1a", {{0, ""}, {24, ""}}, {}, 0, 0},
    {"esc_b_clears_start_of_screen", true, at(3, 4) + esc('b'),
     {{0, ""}, {2, ""}, {3, "     " + repeat('d', 75)}, {4, full_row(4)}}, {}, 3, 4},
    {"esc_b_on_row_zero", true, at(0, 4) + esc('b'), {{0, "     " + repeat('a', 75)}, {1, full_row(1)}}, {}, 0, 4},
    {"esc_o_clears_start_of_line", true, at(3, 4) + esc('o'),
     {{2, full_row(2)}, {3, "     " + repeat('d', 75)}}, {}, 3, 4},
    {"esc_l_clears_line_and_goes_to_column_zero", true, at(3, 4) + esc('l'),
     {{2, full_row(2)}, {3, ""}, {4, full_row(4)}}, {}, 3, 0},
    {"clears_use_current_attribute", true, at(3, 78) + esc('0') + esc('K'),
     {}, {{3, 77, 'd', 0x07}, {3, 78, ' ', 0x17}, {3, 79, ' ', 0x17}}, 3, 78},

    // Insert and delete line.
    {"esc_l_inserts_line", true, at(5, 10) + esc('L'),
     {{4, full_row(4)}, {5, ""}, {6, full_row(5)}, {24, full_row(23)}}, {}, 5, 10},
    {"esc_m_deletes_line", true, at(5, 10) + esc('M'),
     {{4, full_row(4)}, {5, full_row(6)}, {23, full_row(24)}, {24, ""}}, {}, 5, 10},
    {"esc_l_on_last_row_clears_it", true, at(24, 10) + esc('L'),
     {{23, full_row(23)}, {24, ""}}, {}, 24, 0},
    {"esc_m_on_last_row_clears_it", true, at(24, 10) + esc('M'),
     {{23, full_row(23)}, {24, ""}}, {}, 24, 0},
    {"inserted_line_in_current_attribute", true, at(5, 10) + esc('p') + esc('L'),
     {}, {{5, 0, ' ', 0x47}, {6, 0, 'f', 0x07}}, 5, 10},

    // Save and restore.
    {"restore_without_save_goes_home", false, at(9, 9) + esc('k'), {}, {}, 0, 0},
    {"restore_after_save", false, at(9, 12) + esc('j') + at(2, 2) + esc('k'), {}, {}, 9, 12},
    {"save_overwrites", false, at(9, 12) + esc('j') + at(4, 4) + esc('j') + esc('H') + esc('k'), {}, {}, 4, 4},

    // Attributes on the colour screen.
    {"underline_is_blue_background", false, esc('0') + "a", {}, {{0, 0, 'a', 0x17}}, 0, 1},
    {"reverse_is_red_background", false, esc('p') + "a", {}, {{0, 0, 'a', 0x47}}, 0, 1},
    {"underline_and_reverse", false, esc('0') + esc('p') + "a" + esc('1') + "b" + esc('q') + "c",
     {}, {{0, 0, 'a', 0x57}, {0, 1, 'b', 0x47}, {0, 2, 'c', 0x07}}, 0, 3},
    {"intensity", false, esc('(') + "a" + esc('p') + "b" + esc(')') + "c",
     {}, {{0, 0, 'a', 0x0F}, {0, 1, 'b', 0x4F}, {0, 2, 'c', 0x47}}, 0, 3},
};

// Has no SetUp, since the pattern depends on the entry and has to go between the reset and
// screen_init.
class ScreenCaseTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenCaseTest, LeavesCellsAndCursor) {
  const ScreenCase& c = GetParam();
  // Entries share one process, and some end with wrap off or another attribute; the table counts
  // on each starting afresh.
  pctest::reset();
  // Painted by video calls, not through con_putc, so the bytes under test are the first the
  // emulator gets. Entries that want untouched rows rely on screen_init leaving these cells alone.
  if (c.pattern) fill_pattern();
  screen_init();
  feed(c.input);
  // These checks do not stop the test, so one run reports every wrong row and cell and the cursor
  // too.
  for (const RowText& r : c.rows) EXPECT_EQ(pctest::row_text(r.row), r.text) << "row " << r.row;
  for (const CellWant& w : c.cells) {
    EXPECT_EQ(pctest::cell_char(w.row, w.column), w.character) << "char at " << w.row << "," << w.column;
    EXPECT_EQ(pctest::cell_attr(w.row, w.column), w.attribute) << "attr at " << w.row << "," << w.column;
  }
  // Compares both the displayed cursor and the emulator's own, which can part midway. After at(9,
  // 0) and AB, an abandoned address to row 10 leaves the display at 9, 2; C is drawn there, D at
  // 10, 3, and both must end at 10, 4.
  expect_cursor(c.cursor_row, c.cursor_column);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ScreenCaseTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           // Without this, tests would be numbered by position, and an entry put
                           // in the middle would rename those after it.
                           return std::string(info.param.name);
                         });

}  // namespace
