// The video BIOS on the text screen of page 0: mode set, cursor, window
// scrolls, character writes and teletype output, and DOS's console output.
#include <string.h>

#include "platform/model/model.h"

namespace pc::model {

namespace {
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
constexpr uint8_t BEL = 0x07, BS = 0x08, LF = 0x0A, CR = 0x0D, TAB = 0x09;

int clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }
}  // namespace

void Screen::set_mode(uint8_t mode_number) {
  bool keep_contents = (mode_number & 0x80) != 0;
  uint8_t number = uint8_t(mode_number & 0x7F);
  int width = 0;
  switch (number) {
    case 0: case 1: case 4: case 5: width = 40; break;
    case 2: case 3: case 6: case 7: width = 80; break;
    default: return;  // no such mode on this adapter: nothing changes
  }
  mode = number;
  rows = 25;
  columns = width;
  cursor_row = 0;
  cursor_column = 0;
  cursor_start = number == 7 ? 11 : 6;
  cursor_end = number == 7 ? 12 : 7;
  if (!keep_contents) blank(0, 0, MAX_ROWS - 1, MAX_COLUMNS - 1, BLANK_ATTRIBUTE);
  changed();
}

void Screen::blank(int top, int left, int bottom, int right, uint8_t attribute) {
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) at(row, column) = Cell{' ', attribute};
  }
}

// Functions 06h and 07h: the window clipped to the screen moves by lines
// rows, the rows it leaves blanked with the attribute; 0 lines, or as many
// as the window holds, blank it whole.
void Screen::scroll(Scroll direction, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  bottom = clamp(bottom, 0, rows - 1);
  right = clamp(right, 0, columns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines >= height) {
    blank(top, left, bottom, right, attribute);
    changed();
    return;
  }
  // Row by row as one block each: a line feed on the last row scrolls the
  // whole page, and received text does that once a line.
  size_t width = size_t(right - left + 1) * sizeof(Cell);
  if (direction == Scroll::up) {
    if (top == 0 && left == 0 && right == columns - 1 && machine().display != nullptr)
      machine().display->rows_leaving(ScreenView{cells.data(), rows, columns, cursor_row, cursor_column,
                                                 cursor_start, cursor_end, version},
                                      lines);
    for (int row = top; row + lines <= bottom; ++row) memmove(&at(row, left), &at(row + lines, left), width);
    blank(bottom - lines + 1, left, bottom, right, attribute);
  } else {
    for (int row = bottom; row - lines >= top; --row) memmove(&at(row, left), &at(row - lines, left), width);
    blank(top, left, top + lines - 1, right, attribute);
  }
  changed();
}

// Teletype as the BIOS does it in text mode: the character keeps the cell's
// attribute; a line feed on the last row scrolls with the attribute found at
// the cursor.
void Screen::teletype(uint8_t character) {
  switch (character) {
    case CR:
      cursor_column = 0;
      break;
    case LF:
      if (cursor_row < rows - 1) {
        ++cursor_row;
      } else {
        scroll(Scroll::up, 1, at(cursor_row, cursor_column).attribute, 0, 0, rows - 1, columns - 1);
      }
      break;
    case BS:
      if (cursor_column > 0) --cursor_column;
      break;
    default:
      at(cursor_row, cursor_column).character = character;
      if (++cursor_column >= columns) {
        cursor_column = 0;
        teletype(LF);
      }
      break;
  }
  changed();
}

}  // namespace pc::model

using namespace pc::model;
using pc::Cell;

namespace {

Screen& screen() { return machine().screen; }

void ring_bell() {
  if (machine().display != nullptr) machine().display->bell();
}

void teletype_byte(uint8_t character) {
  if (character == BEL) {
    ring_bell();
  } else {
    screen().teletype(character);
  }
}

}  // namespace

void video_set_mode(uint8_t mode) {
  enter(Call::activity);
  screen().set_mode(mode);
}

void video_set_cursor_shape(uint8_t start_line, uint8_t end_line) {
  enter(Call::activity);
  Screen& s = screen();
  s.cursor_start = uint8_t(start_line & 0x3F);
  s.cursor_end = uint8_t(end_line & 0x1F);
  s.changed();
}

void video_set_cursor(uint8_t page, uint8_t row, uint8_t column) {
  enter(Call::activity);
  if (page != 0) return;  // only page 0 is modelled
  Screen& s = screen();
  s.cursor_row = clamp(row, 0, s.rows - 1);
  s.cursor_column = clamp(column, 0, s.columns - 1);
  s.changed();
}

void video_get_cursor(uint8_t page, uint8_t* row, uint8_t* column, uint8_t* start_line,
                      uint8_t* end_line) {
  enter(Call::neutral);
  const Screen& s = screen();
  bool shown = page == 0;
  if (row != nullptr) *row = shown ? uint8_t(s.cursor_row) : 0;
  if (column != nullptr) *column = shown ? uint8_t(s.cursor_column) : 0;
  if (start_line != nullptr) *start_line = s.cursor_start;
  if (end_line != nullptr) *end_line = s.cursor_end;
}

void video_scroll_up(uint8_t lines, uint8_t fill_attribute, uint8_t top, uint8_t left,
                     uint8_t bottom, uint8_t right) {
  enter(Call::activity);
  screen().scroll(Screen::Scroll::up, lines, fill_attribute, top, left, bottom, right);
}

void video_scroll_down(uint8_t lines, uint8_t fill_attribute, uint8_t top, uint8_t left,
                       uint8_t bottom, uint8_t right) {
  enter(Call::activity);
  screen().scroll(Screen::Scroll::down, lines, fill_attribute, top, left, bottom, right);
}

namespace {

// Repeated characters run on along the following rows up to the end of the
// page; the cursor stays.
[[gnu::noinline]] void write_run(Screen& s, uint8_t character, uint8_t attribute, uint16_t count) {
  int row = s.cursor_row, column = s.cursor_column;
  for (uint16_t i = 0; i < count && row < s.rows; ++i) {
    s.at(row, column) = Cell{character, attribute};
    if (++column >= s.columns) {
      column = 0;
      ++row;
    }
  }
  s.changed();
}

}  // namespace

void video_write_char(uint8_t page, uint8_t character, uint8_t attribute, uint16_t count) {
  enter(Call::activity);
  if (page != 0) return;
  Screen& s = screen();
  if (count == 1 && s.cursor_row < s.rows) {  // what the screen emulator writes for every character
    s.at(s.cursor_row, s.cursor_column) = Cell{character, attribute};
    s.changed();
    return;
  }
  write_run(s, character, attribute, count);
}

void video_teletype(uint8_t character, uint8_t /*page*/, uint8_t /*colour*/) {
  enter(Call::activity);
  teletype_byte(character);
}

VideoMode video_get_mode() {
  enter(Call::neutral);
  const Screen& s = screen();
  return VideoMode{s.mode, uint8_t(s.columns), 0};
}

uint8_t video_font_rows(uint8_t /*preset_last_row*/) {
  enter(Call::neutral);
  return uint8_t(screen().rows - 1);
}

void dos_write_stdout(const char* text, size_t count) {
  enter(Call::activity);
  if (text == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    uint8_t character = uint8_t(text[i]);
    if (character == TAB) {
      // DOS's console expands a tab to the next multiple of eight columns.
      do {
        teletype_byte(' ');
      } while (screen().cursor_column % 8 != 0);
    } else {
      teletype_byte(character);
    }
  }
  if (machine().display != nullptr) machine().display->stdout_text(text, count);
}
